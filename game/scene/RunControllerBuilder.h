// Builds the run controller, the start-up component, the back key's controller, the effect controller and
// the attract mode.
#pragma once

class GameSceneContext;

/// Publishes GamePlay, BackController, EffectController and AttractMode; needs GamePlace, Canvas and Main
/// Camera.
void BuildRunController(GameSceneContext& context);
