// Runs the game program as a separate process, the way a player starts it, and keeps what it printed.
// Under root the process runs as the unprivileged user "nobody", for whom file modes hold.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kd::test {

/// The uid and gid a root test runs the game as.
inline constexpr unsigned kUnprivilegedId = 65534;

/// Gives `path` and everything under it to the user the game runs as (nothing to do unless root).
void handToGameUser(const std::filesystem::path& path);

struct GameResult {
    int status = -1; ///< the exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

/// Runs the game program with `args` and waits for it.
GameResult runGame(const std::vector<std::string>& args);

} // namespace kd::test
