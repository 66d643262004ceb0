// Builds the run controller, the start-up component, the back key's controller and the effect controller.
#pragma once

class GameSceneContext;

/// Publishes GamePlay, BackController and EffectController; needs GamePlace.
void BuildRunController(GameSceneContext& context);
