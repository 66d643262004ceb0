// The server's check of a submitted score: re-running the run's replay says which score the run reached.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace kd::backend {

/// A replay that does not verify: unreadable, over the limits, or not a run of this game.
class ReplayRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The verifier cannot take more work now (all workers busy, queue full); the replay was not judged.
class VerifierBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What a replay says about itself, read without simulating it.
struct ReplaySummary {
    std::string player;      ///< the player name the run was recorded under
    std::int64_t frames = 0; ///< simulation steps it runs
};

/// Re-simulates replays. The backend knows nothing of the game; the program that links the game in
/// provides the implementation. Implementations are thread-safe.
class ScoreVerifier {
public:
    virtual ~ScoreVerifier() = default;
    /// The score the run in `replayText` (the replay file's bytes) reached; throws ReplayRefused when the
    /// replay cannot be judged and VerifierBusy when it cannot be judged now.
    virtual std::int64_t scoreOf(const std::string& replayText) = 0;
    /// The cheap checks, before any simulation or queueing: reads the replay and refuses (ReplayRefused)
    /// one that is unreadable or over a limit of the work it would take.
    virtual ReplaySummary inspect(const std::string& replayText) = 0;
    /// The longest replay, in frames, that is judged at all (a longer one is refused unrun); none when
    /// the verifier sets no such limit.
    virtual std::optional<std::int64_t> maxReplayFrames() const { return std::nullopt; }
};

} // namespace kd::backend
