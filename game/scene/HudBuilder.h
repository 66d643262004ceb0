// Builds the in-run screen's root and the HUD's score board, distance plate and pause button.
#pragma once

class GameSceneContext;

/// Publishes GameWindow (the in-run screen root, on from Event_Game_Init) and ScoreBoard (the score plate
/// with UIGameScore); hands the probe the shown score.
void BuildHud(GameSceneContext& context);
