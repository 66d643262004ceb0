// Runs the game program as a separate process, the way a player starts it, and keeps what it printed.
// Under root the process runs as the unprivileged user "nobody", for whom file modes hold.
#pragma once

#include "support/ProgramRun.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kd::test {

/// Gives `path` and everything under it to the user the game runs as (nothing to do unless root).
void handToGameUser(const std::filesystem::path& path);

using GameResult = ProgramResult;

/// Runs the game program with `args` and waits for it.
inline GameResult runGame(const std::vector<std::string>& args) {
    ProgramRunOptions options;
    options.asUnprivilegedUser = true;
    return runProgram(KD_GAME_PATH, args, options);
}

} // namespace kd::test
