// Builds the windows under the canvas: game over (and leaderboard), pause, continue, menu and settings.
#pragma once

class GameSceneContext;

/// Publishes MenuWindow, SettingWindow, PauseWindow, ContinueWindow and GameOverWindow (the window roots,
/// hidden until their Show_ message). Needs Canvas and, from the HUD builder, ScoreBoard; the settings window
/// hands its reduced-motion option to the camera on MainCamera and the glow of the car on KestrinCar.
void BuildWindows(GameSceneContext& context);
