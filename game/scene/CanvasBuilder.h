// Builds the interface canvas that the windows and the HUD go under.
#pragma once

class GameSceneContext;

/// Publishes Canvas: 720x1280 reference pixels, fitted to the height, reference height grown on tall screens.
void BuildCanvas(GameSceneContext& context);
