// The runner's hooks for the real game: build the game scene from the options and read its probe line.
#pragma once

#include "app/kestrin-dash/Session.h"

namespace kd::app {

/// Build: BuildGameScene with the --road-groups file and the attract mode's idle time; probe:
/// ProbeGameScene; scores go with replays; in parts: GameSceneBuild.
GameHooks gameSceneHooks();

} // namespace kd::app
