// Scores the game could not hand to its backend server for want of the network, kept in a small file in the
// data folder until a later sign-in sends them, in order, each under its own submission id.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kd {

/// One score waiting to be sent: the account it was played under and the event attributes to send
/// (SCORE, SUBMISSION and whatever went with the score, such as its replay). Holds no password or token.
struct QueuedScore {
    std::string submission;
    std::string account;
    int score = 0;
    std::map<std::string, std::string> attributes;

    bool operator==(const QueuedScore&) const = default;
};

/// The queue file. Every change is written at once with the crash-safe whole-file replacement, so a
/// killed game keeps what it queued. A damaged file is moved aside to "<file>.damaged" with one warning
/// and the queue starts empty; a file that cannot be written keeps the scores for this session only, with
/// a warning.
class ScoreQueue {
public:
    /// At most this many scores wait; queuing one more drops the oldest, with a warning.
    static constexpr std::size_t MaxScores = 32;
    /// A larger file is damaged (32 scores with replays stay far below it).
    static constexpr std::size_t MaxFileBytes = 4u << 20;
    /// The file's name in the data folder.
    static constexpr const char* FileName = "score-queue.json";

    using Warn = std::function<void(const std::string&)>;

    /// Reads `file` (absent: an empty queue). Warnings go to `warn`.
    ScoreQueue(std::filesystem::path file, Warn warn);

    /// The waiting scores, oldest first.
    const std::vector<QueuedScore>& scores() const { return _scores; }
    /// Appends `score` (dropping the oldest beyond MaxScores) and writes the file.
    void push(QueuedScore score);
    /// Removes the score with this submission id, if queued, and writes the file; returns whether it was.
    bool remove(const std::string& submission);

    /// A fresh submission id: 128 random bits from the system's secure generator, as 32 hex digits.
    static std::string NewSubmissionId();

private:
    void load();
    void save();

    std::filesystem::path _file;
    Warn _warn;
    std::vector<QueuedScore> _scores;
};

} // namespace kd
