#include "engine/EngineSystems.h"

#include "engine/input/Input.h"
#include "engine/physics/ContactWorld.h"
#include "engine/scene/Scene.h"
#include "engine/services/AnalyticsClient.h"
#include "engine/services/GameServices.h"
#include "engine/tween/TweenEngine.h"
#include "engine/ui/UiSystem.h"

namespace kd {

EngineSystems installEngineSystems(Scene& scene, const EngineSettings& settings) {
    Input* input = scene.system<Input>();
    if (!input) input = &scene.addSystem(std::make_unique<Input>());
    // Within each phase systems run in this order: the interface reads input, then tweens, then contacts.
    UiSystem* ui = scene.system<UiSystem>();
    if (!ui) ui = &scene.addSystem(std::make_unique<UiSystem>());
    TweenEngine& tweens = scene.addSystem(std::make_unique<TweenEngine>(scene));
    ContactWorld& contacts = scene.addSystem(std::make_unique<ContactWorld>());
    Platform& platform =
        scene.addSystem(std::make_unique<Platform>(scene.trace(), scene.log(), settings.platform));
    GameServices& services = scene.addSystem(std::make_unique<GameServices>(settings.playerName));
    AnalyticsClient& analytics = scene.addSystem(
        std::make_unique<AnalyticsClient>(scene.trace(), scene.log(), settings.analyticsQueue));
    return {*input, *ui, tweens, contacts, platform, services, analytics};
}

} // namespace kd
