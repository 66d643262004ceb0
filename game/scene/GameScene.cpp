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

// One builder per subsystem, in a fixed order: a builder finds what earlier ones made through the context
// (scene_names), registers its own templates in scene.templates() and hands the probe its readings.
void BuildGameScene(kd::Scene& scene, const GameSceneSettings& settings) {
    GameSceneContext context(scene, settings);

    // The play field, the camera riding on the car root, the interface canvas, the road.
    BuildGamePlace(context);
    BuildCamera(context);
    BuildCanvas(context);
    BuildRoad(context);

    // ---- Vehicles: the player car on KestrinCar, traffic and pickup templates ("Road/Traffic",
    //      "Road/TrafficDown", "Road/Jewel", "Road/Fuel", "Road/Invincibility"), "Stage/GetScore01".."04",
    //      "Effects/Effect_...".
    BuildVehicles(context);
    BuildLaneInput(context);

    // ---- Police line and police car, fuel gauge and turbo.
    BuildPolice(context);
    BuildFuel(context);

    // ---- HUD and windows under Canvas (in-run screen, menu, settings with its UIVersion label, pause,
    //      continue, game over).
    BuildHud(context);
    BuildWindows(context);

    // ---- Online: backend client and sign-in.
    BuildOnline(context);

    // ---- Sound: effects and music for the bus's events (after the windows: it counts the batteries).
    BuildAudio(context);

    // The logo draws over everything on its own canvas; the run controller comes last.
    BuildLogo(context);
    BuildRunController(context);
}

nlohmann::json ProbeGameScene(kd::Scene& scene) {
    kd::GameObject* holder = scene.find(scene_names::SceneProbe, true);
    GameSceneProbe* probe = holder ? holder->getComponent<GameSceneProbe>() : nullptr;
    if (!probe) throw SceneSetupError("the scene has no probe: was it built with BuildGameScene?");
    return probe->Read();
}
