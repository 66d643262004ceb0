// Prepares one run of the game: the data folder, stored preferences and the engine's systems, from the
// options.
#pragma once

#include "app/kestrin-dash/Options.h"
#include "engine/EngineSystems.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kd {
class Scene;
class PreferenceStore;
} // namespace kd

namespace kd::app {

/// The data folder: --data-dir, else $XDG_DATA_HOME/kestrin-dash, else ~/.local/share/kestrin-dash.
std::filesystem::path resolveDataDir(const Options& options);

/// The user the sign-in finds: --player, else the login name ($USER), else "player".
std::string resolvePlayerName(const Options& options);

/// Makes the data folder if it is missing and tells why nothing can be written in it, or nothing when a file
/// can be created there.
std::optional<std::string> dataFolderWriteProblem(const std::filesystem::path& dataDir);

/// Attaches the preference store on the data folder to GameInfoManager (writes traced as `pref`) and
/// installs the engine systems. With `dataFolderWritable` false the stored settings are read but changes
/// stay in memory and the analytics queue is kept in memory only.
EngineSystems prepareRun(Scene& scene, const Options& options, bool dataFolderWritable = true);

} // namespace kd::app
