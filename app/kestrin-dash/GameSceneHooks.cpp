#include "app/kestrin-dash/GameSceneHooks.h"

#include "game/scene/GameScene.h"

#include <memory>

namespace kd::app {

namespace {

GameSceneSettings sceneSettings(const Options& options) {
    GameSceneSettings settings;
    if (options.roadGroups) settings.roadGroupsFile = *options.roadGroups;
    settings.attractSeconds = static_cast<float>(attractSeconds(options));
    return settings;
}

} // namespace

GameHooks gameSceneHooks() {
    GameHooks hooks{
        [](Scene& scene, const Options& options) { BuildGameScene(scene, sceneSettings(options)); },
        [](Scene& scene) { return ProbeGameScene(scene); }, true};
    hooks.buildInParts = [](Scene& scene, const Options& options) -> std::function<bool()> {
        auto build = std::make_shared<GameSceneBuild>(scene, sceneSettings(options));
        return [build] { return build->buildNext(); };
    };
    return hooks;
}

} // namespace kd::app
