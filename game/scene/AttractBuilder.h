// Builds the attract mode: the component that plays a demo behind the idle menu, and the demo's banner.
#pragma once

class GameSceneContext;

/// Publishes AttractMode (with its banner under Canvas, hidden); needs Canvas and Main Camera. Its idle time
/// is the settings' attractSeconds (0: off).
void BuildAttractMode(GameSceneContext& context);
