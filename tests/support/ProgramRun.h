// Runs a program of the project (the game, a tool) as a separate process, the way a player or operator starts
// it, and keeps what it printed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kd::test {

/// The uid and gid a test running as root runs a program as ("nobody"), for whom file modes hold.
inline constexpr unsigned kUnprivilegedId = 65534;

struct ProgramRunOptions {
    /// Under root, the program runs as kUnprivilegedId (nothing changes for anyone else).
    bool asUnprivilegedUser = false;
    /// When set, the program is killed (SIGKILL) as soon as this file exists; it must end by itself else.
    std::filesystem::path killOnceExists;
};

struct ProgramResult {
    int status = -1; ///< the exit status, or -1 when it did not exit normally (killed by a signal)
    std::string out;
    std::string err;
};

/// Runs `program` with `args` and waits for it; its standard output and error are kept whole.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const ProgramRunOptions& options = {});

} // namespace kd::test
