// The score verifier of kestrin-dash-server: plays a submitted replay headless with the game's own
// simulation, offline, in a throwaway data folder, and reports the score the run reached.
#pragma once

#include "backend/verify/BoundedWorkers.h"
#include "backend/verify/ReplayLimits.h"
#include "backend/verify/ScoreVerifier.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kd::app {

struct Replay;

/// Limits of one re-simulation; a replay beyond them is refused, never run to its end.
struct ReplayVerifierSettings {
    std::int64_t maxFrames = backend::kMaxReplayFrames; ///< longest replay, in frames
    double maxSeconds = 60.0;                           ///< wall time one re-simulation may take
    std::size_t maxReplayBytes = 64 * 1024; ///< largest replay text (the request body is capped anyway)
    std::size_t queueLimit = 32;            ///< replays that may wait for the worker; more are "busy"
    double minTimeStep = 1.0 / 240.0;       ///< the time steps a replay may use: those a game records
    double maxTimeStep = 1.0 / 20.0;
    double maxSimulatedSeconds = 3600.0; ///< frames times time step
    /// The re-simulation program (kestrin-dash-verify); empty: re-simulate in this process, one at a time.
    std::string childProgram;
    std::size_t workers = 1;        ///< re-simulations at once, each in its own child (with a child program)
    std::size_t maxMemoryBytes = 0; ///< address space cap of each child; 0: none
};

/// The score a replay reaches: the payload of the last Request_Net_SumitScore message the replayed
/// session sends within its frames (the score the game over window submits for the run that just ended).
/// A replay that sends none reaches no score and is refused.
///
/// The game keeps process-wide state (the active scene, the message manager, the stored settings), so
/// in this process re-simulations run one at a time on one worker thread. With a child program, `workers`
/// of them run at once, each in a child process of its own. Callers wait for their turn, and beyond
/// `queueLimit` waiting replays a call fails with VerifierBusy at once. A replay is read and checked
/// against the limits on the caller's thread before it takes a place in the queue. Thread-safe.
class ReplayVerifier final : public backend::ScoreVerifier {
public:
    /// A verifier with `settings`; throws std::invalid_argument for limits that are not positive.
    explicit ReplayVerifier(ReplayVerifierSettings settings = {});

    std::int64_t scoreOf(const std::string& replayText) override;
    backend::ReplaySummary inspect(const std::string& replayText) override;
    std::optional<std::int64_t> maxReplayFrames() const override { return settings_.maxFrames; }

    /// Re-simulates on the calling thread (the worker calls this); throws backend::ReplayRefused.
    /// Not for concurrent use.
    std::int64_t simulate(const std::string& replayText) const;

private:
    /// The replay, read and checked against the limits; throws backend::ReplayRefused.
    Replay readWithinLimits(const std::string& replayText) const;

    ReplayVerifierSettings settings_;
    backend::BoundedWorkers workers_;
};

} // namespace kd::app
