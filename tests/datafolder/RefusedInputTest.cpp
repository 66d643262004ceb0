// Input the program refuses (an option, a script, a replay, a road-groups file) ends it with status 2 and
// one line naming what is wrong, before anything is written in the data folder.
#include "GameProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kd::test {
namespace {

namespace fs = std::filesystem;

struct Refusal {
    const char* name;
    std::vector<std::string> args; // "@" + name: a file of the test's folder
    const char* says;
};

TEST(RefusedInput, EndsWithStatus2AndOneLineBeforeTheDataFolderIsTouched) {
    TempFolder folder("kd-refused");
    const auto put = [&](const std::string& name, const std::string& content) {
        std::ofstream(folder.path() / name, std::ios::binary) << content;
    };
    put("groups.json", "{\"groups\": []}");
    put("bad.script", "this is not a step\n");
    put("bad.replay", "garbage\n");
    const Refusal refusals[] = {
        {"road groups that fail their checks", {"--road-groups", "@groups.json"}, "needs at least one group"},
        {"road groups that are a folder", {"--road-groups", "/"}, "is a folder"},
        {"road groups that never end", {"--road-groups", "/dev/zero"}, "larger than"},
        {"a script that is a folder", {"--script", "/"}, "is a folder"},
        {"a script with a bad line", {"--script", "@bad.script"}, "bad.script:1"},
        {"a replay that is a folder", {"--replay", "/"}, "is a folder"},
        {"a replay that never ends", {"--replay", "/dev/zero"}, "larger than"},
        {"a replay that is no replay", {"--replay", "@bad.replay"}, "not a replay"},
        {"a bad option value", {"--time-step", "fast"}, "--time-step"},
        {"a replay to record where no folder is", {"--record", "/nonexistent/run.replay"}, "--record"},
    };
    handToGameUser(folder.path());
    const fs::path data = folder.path() / "data";
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        fs::remove_all(data);
        std::vector<std::string> args = {"--headless", "--frames", "10", "--data-dir", data.string()};
        for (const auto& a : refusal.args)
            args.push_back(a[0] == '@' ? (folder.path() / a.substr(1)).string() : a);
        const GameResult result = runGame(args);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find(refusal.says), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        EXPECT_FALSE(fs::exists(data)) << "nothing is made in the data folder";
    }
    // The same command line without the refused input does make the folder, so the check above can fail.
    EXPECT_EQ(runGame({"--headless", "--frames", "10", "--data-dir", data.string()}).status, 0);
    EXPECT_TRUE(fs::is_regular_file(data / "backend.db"));
}

} // namespace
} // namespace kd::test
