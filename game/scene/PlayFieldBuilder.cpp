#include "game/scene/PlayFieldBuilder.h"

#include "engine/scene/Scene.h"
#include "game/scene/GameSceneContext.h"
#include "game/scene/GameSceneProbe.h"
#include "game/scene/SceneNames.h"

void BuildGamePlace(GameSceneContext& context) {
    kd::Scene& scene = context.scene();
    kd::GameObject& gamePlace = scene.createObject(scene_names::GamePlace);
    gamePlace.setActive(false);
    context.publish(scene_names::GamePlace, gamePlace);

    // The car root only: the vehicles builder puts the car component and the visible car on it.
    kd::GameObject& car = scene.createObject(scene_names::KestrinCar, &gamePlace);
    context.publish(scene_names::KestrinCar, car);

    kd::GameObject& probeObject = scene.createObject(scene_names::SceneProbe);
    context.publish(scene_names::SceneProbe, probeObject);
    probeObject.addComponent<GameSceneProbe>().Car = &car;
}
