#include "game/scene/GameSceneContext.h"

#include "game/scene/GameSceneProbe.h"
#include "game/scene/SceneNames.h"

void GameSceneContext::publish(const std::string& name, kd::GameObject& object) {
    if (has(name)) throw SceneSetupError("scene set-up: the name '" + name + "' is published twice");
    _objects.emplace(name, kd::Ref<kd::GameObject>(&object));
}

kd::GameObject& GameSceneContext::object(std::string_view name) const {
    auto it = _objects.find(std::string(name));
    if (it == _objects.end() || !it->second)
        throw SceneSetupError("scene set-up: no object '" + std::string(name) +
                              "' was made by an earlier builder");
    return *it->second;
}

GameSceneProbe& GameSceneContext::probe() const {
    return component<GameSceneProbe>(scene_names::SceneProbe);
}
