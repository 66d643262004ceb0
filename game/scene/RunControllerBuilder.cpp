/*
 * Creates three root objects for running the game, publishes each under its own name, then adds
 * the attract mode. GamePlay is given the play field by pointer, so GamePlace has to be published
 * before this runs.
 */
#include "game/scene/RunControllerBuilder.h"

#include "engine/scene/Scene.h"
#include "game/run/BackController.h"
#include "game/run/EffectController.h"
#include "game/run/GameInit.h"
#include "game/run/GamePlay.h"
#include "game/scene/AttractBuilder.h"
#include "game/scene/GameSceneContext.h"
#include "game/scene/SceneNames.h"

void BuildRunController(GameSceneContext& context) {
    kd::Scene& scene = context.scene();

    // Created outside GamePlace, which starts inactive and would hold its children inactive with
    // it.
    kd::GameObject& gamePlay = scene.createObject(scene_names::GamePlay);
    gamePlay.addComponent<GameInit>();
    gamePlay.addComponent<GamePlay>().GamePlace = &context.object(scene_names::GamePlace);
    context.publish(scene_names::GamePlay, gamePlay);

    kd::GameObject& back = scene.createObject(scene_names::BackController);
    back.addComponent<BackController>();
    context.publish(scene_names::BackController, back);

    kd::GameObject& effects = scene.createObject(scene_names::EffectController);
    effects.addComponent<EffectController>();
    context.publish(scene_names::EffectController, effects);

    // The demo behind the idle menu comes last: its banner draws over the HUD and the windows.
    BuildAttractMode(context);
}
