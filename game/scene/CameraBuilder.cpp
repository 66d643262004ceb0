#include "game/scene/CameraBuilder.h"

#include "engine/render/Camera.h"
#include "engine/scene/Scene.h"
#include "game/run/GameCamera.h"
#include "game/scene/GameSceneContext.h"
#include "game/scene/SceneNames.h"
#include "game/windows/UIResolutionCamera.h"

void BuildCamera(GameSceneContext& context) {
    kd::Scene& scene = context.scene();
    kd::GameObject& car = context.object(scene_names::KestrinCar);

    // The rig holds the offset; the camera itself rests at (0, 0, 0) so that its shake returns there.
    kd::GameObject& rig = scene.createObject(scene_names::CameraRig, &car);
    rig.transform().setLocalPosition({0.0f, CameraAheadOfCar, 0.0f});
    context.publish(scene_names::CameraRig, rig);

    kd::GameObject& cameraObject = scene.createObject(scene_names::MainCamera, &rig);
    auto& camera = cameraObject.addComponent<kd::Camera>();
    camera.orthographicSize = 6.4f;
    camera.backgroundColor =
        kd::Color::hex(0x4AA64A); // the verge's grass, for screens wider than the road art
    cameraObject.addComponent<UIResolutionCamera>();
    cameraObject.addComponent<GameCamera>();
    context.publish(scene_names::MainCamera, cameraObject);
}
