// Records a session's replay as it is played, in bounded memory: a short copy for the scores' verification,
// and every line streamed to a file beside the replay that the run saves.
#pragma once

#include "app/kestrin-dash/Replay.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace kd::app {

/// A session's replay as it grows. The event lines stay in memory only while the whole replay text fits in
/// `keepBytes` (past that a score can no longer carry it); when the run is to be saved, every line also goes
/// to "<target>.part", which save() completes and moves into place, so a session of hours keeps no more
/// than the short copy.
class ReplayRecorder {
public:
    explicit ReplayRecorder(std::size_t keepBytes);
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    /// Starts the replay with `header` (its events, frames and end are ignored); with `saveTo`, the lines
    /// also stream to a file next to it. Throws ReplayError naming the file when it cannot be written.
    void begin(const Replay& header, std::optional<std::filesystem::path> saveTo);
    /// Saves to `target` after all (before the first event; throws std::logic_error after it, ReplayError
    /// when the file cannot be written).
    void saveTo(const std::filesystem::path& target);
    /// Adds one event (frames never decrease, but for an alert answer noted one frame ahead).
    void add(const ReplayEvent& event);

    /// The replay text of the run's first `frames` frames (events of later frames left out), or nothing once
    /// the events have outgrown the memory kept.
    std::optional<std::string> textOfFirstFrames(std::int64_t frames) const;
    /// The replay so far, as far as memory holds it: its events are complete only while fitsInMemory().
    Replay kept() const;
    bool fitsInMemory() const { return !_overflowed; }
    std::size_t eventCount() const { return _events; }

    /// Writes the end line and the checksum and moves the file into place (crash-safe: the old file or the
    /// new one); does nothing without a target or when already saved. Throws ReplayError naming the file,
    /// also when the run outgrew what a replay may hold (kMaxReplayBytes, kMaxReplayFrames): its file is
    /// then given up, and no file is left.
    void save(std::int64_t frames, bool quit);
    /// True once save() completed or when nothing is to be saved.
    bool saved() const { return !_file && !_notSaved; }

private:
    struct Spool;
    void discardFile();
    void giveUpFile(const std::string& why);

    std::size_t _keepBytes;
    Replay _header;
    std::string _headerText;
    std::string _lines; // the event lines kept in memory
    bool _overflowed = false;
    std::size_t _events = 0;
    std::unique_ptr<Spool> _file;
    std::optional<std::string> _notSaved; // why the file being streamed was given up
};

} // namespace kd::app
