#include "app/kestrin-dash/GameSceneHooks.h"

#include "game/scene/GameScene.h"

namespace kd::app {

GameHooks gameSceneHooks() {
    return GameHooks{[](Scene& scene, const Options& options) {
                         GameSceneSettings settings;
                         if (options.roadGroups) settings.roadGroupsFile = *options.roadGroups;
                         settings.attractSeconds = static_cast<float>(attractSeconds(options));
                         BuildGameScene(scene, settings);
                     },
                     [](Scene& scene) { return ProbeGameScene(scene); }, true};
}

} // namespace kd::app
