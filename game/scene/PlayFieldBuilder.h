// Builds the play field: GamePlace (inactive until Event_Game_Init) with the player car's root.
#pragma once

class GameSceneContext;

/// Publishes GamePlace and KestrinCar (the car root at the world origin, moved by the car component).
void BuildGamePlace(GameSceneContext& context);
