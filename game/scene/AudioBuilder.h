// Builds the game's sound object, and the trace-only audio system when the caller installed none.
#pragma once

class GameSceneContext;

/// Name under which the sound object is published.
inline constexpr const char* AudioObjectName = "GameAudio";

/// Adds an AudioSystem that only traces when the scene has none (headless runs and tests; the window
/// installs one with a device first), then creates and publishes the GameAudio object, whose countdown ticks
/// follow the continue window's battery icons. Needs the continue window (SceneSetupError otherwise).
void BuildAudio(GameSceneContext& context);
