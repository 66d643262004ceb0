// Replays: a run's seed, the options that shape its simulation, its stored settings at start and its input
// events per simulation step, in a small versioned text file.
#pragma once

#include "engine/core/SafeArea.h"

#include "engine/input/InputEvent.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kd::app {

/// A replay that cannot be read or is refused; the text names the file and, where known, the line.
class ReplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The first line of every replay; the number is the format version.
inline constexpr const char* kReplayMagic = "kestrin-dash-replay";
inline constexpr int kReplayVersion = 1;

/// The largest replay file read or written: a day of play with input in most frames.
inline constexpr std::size_t kMaxReplayBytes = 64u << 20;
/// The most frames a replay may run: a day at 60 steps a second.
inline constexpr std::int64_t kMaxReplayFrames = 24LL * 60 * 60 * 60;

/// One input event and the simulation step (frame) it entered.
struct ReplayEvent {
    std::int64_t frame = 0;
    InputEvent event;
};

/// Everything a replay holds.
struct Replay {
    std::uint64_t seed = 1;
    int screenWidth = 720, screenHeight = 1280; ///< the screen size the scene was built with
    double timeStep = 1.0 / 60.0;
    std::string language;
    std::string player;
    std::optional<std::string> roadGroupsFile; ///< none: the shipped groups
    std::string roadGroupsSha256;              ///< of the groups file's bytes, lower-case hex
    std::map<std::string, int> prefs;          ///< the stored settings when the run began
    double attractSeconds = 0.0;               ///< the attract mode's idle time at the menu; 0: no demo
    SafeArea safeArea;                         ///< the screen's insets when the run began
    std::vector<ReplayEvent> events;           ///< by frame, in the order they were applied
    std::int64_t frames = 0;                   ///< simulation steps of the run
    bool quit = false;                         ///< the run ended by quitting (its trace ends with quit)
};

/// The stored-setting keys a replay carries.
const std::vector<std::string>& replayPrefKeys();

/// The replay as text, ending with the checksum line over everything before it.
std::string formatReplay(const Replay& replay);
/// The lines of the replay before its events, up to and including the "events" line.
std::string formatReplayHeader(const Replay& replay);
/// The "end" line after the events.
std::string formatReplayEnd(std::int64_t frames, bool quit);
/// Reads replay text; `origin` names the file in error texts ("FILE:LINE: what is wrong").
Replay parseReplay(const std::string& text, const std::string& origin);
/// Reads and parses a replay file (a folder, a file above kMaxReplayBytes or one of more than
/// kMaxReplayFrames frames is refused).
Replay loadReplay(const std::string& path);
/// Writes a replay file so that a crash leaves the old file or the new one; throws ReplayError naming it.
void saveReplay(const std::string& path, const Replay& replay);

/// Lower-case hex SHA-256 of `bytes`.
std::string sha256Hex(const std::string& bytes);
/// Lower-case hex SHA-256 of a file's bytes (a road-groups file); throws ReplayError naming the file when it
/// cannot be read or is larger than kMaxReplayBytes.
std::string sha256OfFile(const std::string& path);

/// One event as its replay line ("12 key-down left"), and back; parseReplayEvent throws
/// std::invalid_argument.
std::string formatReplayEvent(const ReplayEvent& event);
ReplayEvent parseReplayEvent(const std::string& line);

} // namespace kd::app
