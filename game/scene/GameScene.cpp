#include "game/scene/GameScene.h"

#include "engine/scene/Scene.h"
#include "game/scene/AudioBuilder.h"
#include "game/scene/CameraBuilder.h"
#include "game/scene/CanvasBuilder.h"
#include "game/scene/FuelBuilder.h"
#include "game/scene/GameSceneContext.h"
#include "game/scene/GameSceneProbe.h"
#include "game/scene/HudBuilder.h"
#include "game/scene/LaneInputBuilder.h"
#include "game/scene/LogoBuilder.h"
#include "game/scene/OnlineBuilder.h"
#include "game/scene/PlayFieldBuilder.h"
#include "game/scene/PoliceBuilder.h"
#include "game/scene/RoadBuilder.h"
#include "game/scene/RunControllerBuilder.h"
#include "game/scene/SceneNames.h"
#include "game/scene/VehicleBuilder.h"
#include "game/scene/WindowBuilder.h"

#include <iterator>
#include <utility>

namespace {

// One builder per subsystem, in a fixed order: a builder finds what earlier ones made through the context
// (scene_names), registers its own templates in scene.templates() and hands the probe its readings. The
// order is the scene's creation order, which the simulation's update order follows: it never changes
// between a whole build and a build in parts.
using BuildPart = void (*)(GameSceneContext&);
constexpr BuildPart kParts[] = {
    // The play field, the camera riding on the car root, the interface canvas, the road.
    BuildGamePlace,
    BuildCamera,
    BuildCanvas,
    BuildRoad,
    // ---- Vehicles: the player car on KestrinCar, traffic and pickup templates ("Road/Traffic",
    //      "Road/TrafficDown", "Road/Jewel", "Road/Fuel", "Road/Invincibility"), "Stage/GetScore01".."04",
    //      "Effects/Effect_...".
    BuildVehicles,
    BuildLaneInput,
    // ---- Police line and police car, fuel gauge and turbo.
    BuildPolice,
    BuildFuel,
    // ---- HUD and windows under Canvas (in-run screen, menu, settings with its UIVersion label, pause,
    //      continue, game over).
    BuildHud,
    BuildWindows,
    // ---- Online: backend client and sign-in.
    BuildOnline,
    // ---- Sound: effects and music for the bus's events (after the windows: it counts the batteries).
    BuildAudio,
    // The logo draws over everything on its own canvas; the run controller comes last.
    BuildLogo,
    BuildRunController,
};

} // namespace

void BuildGameScene(kd::Scene& scene, const GameSceneSettings& settings) {
    GameSceneBuild build(scene, settings);
    while (build.buildNext()) {
    }
}

GameSceneBuild::GameSceneBuild(kd::Scene& scene, GameSceneSettings settings)
    : _settings(std::move(settings)), _context(std::make_unique<GameSceneContext>(scene, _settings)) {}

GameSceneBuild::~GameSceneBuild() = default;

bool GameSceneBuild::buildNext() {
    if (_next >= std::size(kParts)) return false;
    kParts[_next](*_context);
    ++_next;
    return _next < std::size(kParts);
}

bool GameSceneBuild::done() const {
    return _next >= std::size(kParts);
}

nlohmann::json ProbeGameScene(kd::Scene& scene) {
    kd::GameObject* holder = scene.find(scene_names::SceneProbe, true);
    GameSceneProbe* probe = holder ? holder->getComponent<GameSceneProbe>() : nullptr;
    if (!probe) throw SceneSetupError("the scene has no probe: was it built with BuildGameScene?");
    return probe->Read();
}
