// Prepares one run of the game: the data folder, stored preferences and the engine's systems, from the
// options.
#pragma once

#include "app/kestrin-dash/Options.h"
#include "engine/EngineSystems.h"

#include <filesystem>
#include <memory>

namespace kd {
class Scene;
class PreferenceStore;
} // namespace kd

namespace kd::app {

/// The data folder: --data-dir, else $XDG_DATA_HOME/kestrin-dash, else ~/.local/share/kestrin-dash.
std::filesystem::path resolveDataDir(const Options& options);

/// The user the sign-in finds: --player, else the login name ($USER), else "player".
std::string resolvePlayerName(const Options& options);

/// Creates the data folder, attaches the preference store to GameInfoManager (writes traced as `pref`) and
/// installs the engine systems; throws UsageError when the data folder cannot be made.
EngineSystems prepareRun(Scene& scene, const Options& options);

} // namespace kd::app
