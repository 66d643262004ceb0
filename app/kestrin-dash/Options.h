// The command line of kestrin-dash.
#pragma once

#include "engine/core/SafeArea.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kd::app {

/// A bad option or option value; the text names the option.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Everything the command line can set; unset optionals take their documented defaults.
struct Options {
    bool help = false;
    bool version = false;
    std::optional<std::string> dataDir;
    bool headless = false;
    std::optional<std::int64_t> frames;
    double timeStep = 1.0 / 60.0;
    std::optional<std::uint64_t> seed;
    std::optional<std::string> script;
    std::optional<std::string> trace;
    std::int64_t probeEvery = 0;
    std::optional<std::string> roadGroups;
    std::optional<std::string> backend;
    bool offline = false;
    std::optional<std::string> player;
    std::optional<std::string> language;
    std::optional<std::pair<int, int>> screen;
    std::optional<std::string> record; ///< write the run's replay here
    std::optional<std::string> replay; ///< play this replay instead of live input
    std::optional<double> renderRate;  ///< headless: draw offscreen this many times a second of wall time
    std::optional<double> attract;     ///< idle seconds at the menu before the demo plays; 0: never
    std::optional<SafeArea> safeArea;  ///< insets of the screen the interface keeps clear (pixels)
};

/// The attract mode's idle time at the menu before a demo: the given --attract, else kDefaultAttractSeconds
/// in a live window run, else 0 (off: headless runs play no demo unless asked; a replay's session has
/// taken the replay's own value by the time it asks).
double attractSeconds(const Options& options);
/// The window's idle time before a demo when --attract is not given.
inline constexpr double kDefaultAttractSeconds = 20.0;
/// The largest --attract value.
inline constexpr double kMaxAttractSeconds = 3600.0;

/// Parses argv (without the program name); throws UsageError for unknown options or bad values.
Options parseOptions(const std::vector<std::string>& args);
/// The usage text printed by --help.
std::string usageText();

} // namespace kd::app
