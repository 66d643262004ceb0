// Fuzz target: the bytes of the kept leaderboard copy, as read from the data folder. Opening it gives the
// copy's answers, or reads as no copy with one warning naming the file; whatever it gives survives being
// kept and read again.
#include "engine/services/BoardCopy.h"
#include "fuzz/targets/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string Server = "http://fuzz.example";
const std::string Top = R"(/v1/leaderboards/HIGH_SCORE {"count":"5"})";

std::filesystem::path folder;

void removeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// One file of this process's own, written again for every input; its folder goes when the process ends.
const std::filesystem::path& copyFile() {
    static const std::filesystem::path file = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kd-fuzz-board-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        folder = pattern;
        std::atexit(removeFolder);
        return folder / kd::BoardCopy::FileName;
    }();
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kd::fuzz::check;
    const std::filesystem::path& file = copyFile();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::vector<std::string> warnings;
    const auto warn = [&](const std::string& text) { warnings.push_back(text); };
    kd::BoardCopy copy(file, Server, warn);
    check(warnings.size() <= 1, "a file gives at most one warning");
    if (warnings.size() == 1) {
        check(warnings[0].find(file.string()) != std::string::npos, "the warning names the file",
              warnings[0]);
        check(!copy.answer(Top) && !copy.player("Kimand"), "a damaged file reads as no copy");
    }
    // The file the copy writes after keeping one more answer and a player reads back without a warning,
    // with what was kept, and an answer it had before unchanged (unless its bound let it go).
    const std::optional<nlohmann::json> before = copy.answer(Top);
    const nlohmann::json board = {{"data", nlohmann::json::array()}};
    copy.keep("/v1/leaderboards/entries {}", board);
    copy.keepPlayer("Kimand", "7");
    const std::size_t warned = warnings.size();
    kd::BoardCopy again(file, Server, warn);
    check(warnings.size() == warned, "a file the copy wrote reads without a warning",
          warnings.empty() ? "" : warnings.back());
    check(again.answer("/v1/leaderboards/entries {}") == board && again.player("Kimand") == "7",
          "what was kept reads back");
    const std::optional<nlohmann::json> after = again.answer(Top);
    check(!after || after == before, "a kept answer survives a rewrite unchanged");
    return 0;
}
