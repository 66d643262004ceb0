/*
 * Finds templates by joining a fixed folder prefix to the resource name and searching the active
 * scene's library.
 */
#include "game/world/ResourceLoad.h"

#include "engine/scene/Scene.h"

#include <stdexcept>

namespace {
const kd::Template* load(const char* folder, const std::string& resourceName) {
    // Tested before the scene, so an empty name gives nullptr even when no scene is active.
    if (resourceName.empty()) return nullptr;
    kd::Scene* scene = kd::Scene::active();
    if (!scene) throw std::logic_error("ResourceLoad needs a loaded scene");
    return scene->templates().find(folder + resourceName);
}
} // namespace

const kd::Template* ResourceLoad::GetObject(const std::string& resourceName) {
    return load(StageFolder, resourceName);
}

const kd::Template* ResourceLoad::GetEffectObject(const std::string& resourceName) {
    return load(EffectsFolder, resourceName);
}
