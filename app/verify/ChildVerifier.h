// Re-simulation in a child process (kestrin-dash-verify), so that several replays run at once despite the
// game's process-wide state, each under a hard memory cap and killed at its time limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kd::app {

/// What a child re-simulation may use.
struct ChildLimits {
    std::int64_t maxFrames = 0;     ///< passed on: the child refuses longer replays itself too
    double maxSeconds = 60.0;       ///< wall time; the child is killed past it
    std::size_t maxMemoryBytes = 0; ///< the child's address space cap (RLIMIT_AS); 0: none
};

/// Runs `program` on `replayText` (sent on its standard input) and returns the score it reports; throws
/// backend::ReplayRefused when the child refuses the replay, runs out of time or memory, or dies.
std::int64_t scoreInChild(const std::string& program, const std::string& replayText,
                          const ChildLimits& limits);

/// Settings for re-simulating in children of this program: kestrin-dash-verify beside this program's own
/// file, half the processor cores as workers, a 2 GiB address space each. When the program is not there
/// (or cannot be found), the settings are left as they are: one re-simulation at a time in this process.
void useVerifyChildren(struct ReplayVerifierSettings& settings);

/// The child's side: reads the replay from standard input, re-simulates it and writes "score N" or
/// "refused REASON" on standard output. `arguments` are the child's command line after the program name.
int runVerifyChild(int argc, char** argv);

} // namespace kd::app
