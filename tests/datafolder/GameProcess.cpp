#include "GameProcess.h"

#include <stdexcept>
#include <unistd.h>

namespace kd::test {

void handToGameUser(const std::filesystem::path& path) {
    if (::geteuid() != 0) return;
    if (::lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
        throw std::runtime_error("cannot hand " + path.string() + " to the game's user");
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path)))
        for (const auto& entry : std::filesystem::directory_iterator(path))
            handToGameUser(entry.path());
}

} // namespace kd::test
