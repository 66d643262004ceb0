// Whatever is wrong in the data folder, the game starts and plays: an unreadable file is moved aside once
// with one warning naming where, a newer version's file is kept as it is, a folder that cannot be written
// plays on in memory. Each case runs the program itself on a copy of one data folder with a best score and a
// signed-in account.
#include "GameProcess.h"
#include "support/TempFolder.h"

#include "engine/storage/PreferenceStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace kd::test {
namespace {

namespace fs = std::filesystem;

constexpr int kBestScore = 4321;

// What a case does to its file, and what the game must do about it.
enum class Damage {
    RandomBytes,
    Emptied,
    CutToHalf,
    FlippedByte,
    Folder,
    NoPermission,
    LinkToNothing,
    Newer
};
enum class Outcome {
    MovedAside, // one warning naming the copy; the copy holds exactly what was there; play on defaults
    Harmless,   // nothing to say: an empty database is simply a new one
    KeptNewer,  // one warning about a newer version; the file is left exactly as it is
};

struct Case {
    const char* file;
    Damage damage;
    Outcome outcome;
};

const char* damageName(Damage d) {
    switch (d) {
    case Damage::RandomBytes:
        return "random bytes";
    case Damage::Emptied:
        return "truncated to 0";
    case Damage::CutToHalf:
        return "truncated to half";
    case Damage::FlippedByte:
        return "a flipped byte";
    case Damage::Folder:
        return "a folder";
    case Damage::NoPermission:
        return "no permission";
    case Damage::LinkToNothing:
        return "a dangling link";
    case Damage::Newer:
        return "a newer version";
    }
    return "?";
}

// The byte a flip damages: a page header of the database, a Base64 character of the preference payload, a
// hex digit of the key.
std::size_t flipOffset(const std::string& file) {
    if (file == "backend.db") return 4096;
    if (file == "prefs.dat") return 12;
    return 20;
}

void applyDamage(const fs::path& path, const std::string& file, Damage damage) {
    const std::string content = readAll(path);
    switch (damage) {
    case Damage::RandomBytes: {
        std::string noise(content.size(), '\0');
        std::uint32_t x = 2463534242u;
        for (auto& c : noise) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            c = static_cast<char>(x & 0xff);
        }
        writeAll(path, noise);
        break;
    }
    case Damage::Emptied:
        writeAll(path, "");
        break;
    case Damage::CutToHalf:
        fs::resize_file(path, content.size() / 2);
        break;
    case Damage::FlippedByte: {
        std::string flipped = content;
        flipped[flipOffset(file)] = static_cast<char>(flipped[flipOffset(file)] ^ 0x01);
        writeAll(path, flipped);
        break;
    }
    case Damage::Folder:
        fs::remove(path);
        fs::create_directory(path);
        writeAll(path / "something", "kept");
        break;
    case Damage::NoPermission:
        fs::permissions(path, fs::perms::none);
        break;
    case Damage::LinkToNothing:
        fs::remove(path);
        fs::create_symlink("/nonexistent/kestrin-dash-file", path);
        break;
    case Damage::Newer:
        if (file == "backend.db") {
            // The schema version lives in the header's user_version field (offset 60, big-endian).
            std::string newer = content;
            newer[60] = 0, newer[61] = 0, newer[62] = 0, newer[63] = 99;
            writeAll(path, newer);
        } else {
            writeAll(path, file == "prefs.dat" ? "KDPREFS2\nfrom a later game\n"
                                               : "KDPREFSKEY2\nfrom a later game\n");
        }
        break;
    }
}

// A picture of a folder entry to compare before and after: its kind and bytes, or its link target.
std::string snapshot(const fs::path& path) {
    const auto status = fs::symlink_status(path);
    if (fs::is_symlink(status)) return "link to " + fs::read_symlink(path).string();
    if (fs::is_directory(status)) return "folder holding " + readAll(path / "something");
    const auto mode = status.permissions();
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    std::string text = "file " + readAll(path);
    fs::permissions(path, mode);
    return text;
}

std::vector<nlohmann::json> traceLines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// The warnings about the data folder (an offline run also warns of each backend request it cannot make).
std::vector<std::string> warnings(const std::vector<nlohmann::json>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) {
        if (l["k"] != "log" || l["level"] != "warning") continue;
        const std::string text = l["text"];
        const bool offlineRequest =
            text.rfind("backend request failed", 0) == 0 && text.find("offline") != std::string::npos;
        if (!offlineRequest) out.push_back(text);
    }
    return out;
}

bool showsMenu(const std::vector<nlohmann::json>& lines) {
    for (const auto& l : lines)
        if (l["k"] == "msg" && l["id"] == "Show_MenuWindow") return true;
    return false;
}

// The best score the run started with, from the header of its replay.
int startingBestScore(const fs::path& replay) {
    std::istringstream in(readAll(replay));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("pref HighScore ", 0) == 0) return std::stoi(line.substr(15));
    return -1;
}

std::vector<fs::path> asideCopies(const fs::path& folder, const std::string& file) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(file + ".damaged-", 0) == 0 &&
            entry.path().filename().string().find("-wal") == std::string::npos &&
            entry.path().filename().string().find("-shm") == std::string::npos)
            out.push_back(entry.path());
    return out;
}

std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.insert(entry.path().filename().string());
    return out;
}

// Every file of a folder by name, with what snapshot() makes of it.
std::map<std::string, std::string> snapshots(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& name : names(folder))
        out[name] = snapshot(folder / name);
    return out;
}

class DataFolderDamageTest : public ::testing::Test {
protected:
    // One data folder with a signed-in account in its database and a best score, made once.
    static void SetUpTestSuite() {
        baseline = new TempFolder("kd-data-baseline");
        handToGameUser(baseline->path());
        const fs::path data = baseline->path() / "data";
        const GameResult first = runGame({"--headless", "--frames", "300", "--data-dir", data.string()});
        ASSERT_EQ(first.status, 0) << first.err;
        {
            PreferenceStore store(data);
            store.SetInt("HighScore", kBestScore);
        }
        handToGameUser(data);
        for (const char* file : {"backend.db", "prefs.dat", "prefs.key"})
            ASSERT_TRUE(fs::is_regular_file(data / file)) << file;
    }
    static void TearDownTestSuite() {
        delete baseline;
        baseline = nullptr;
    }

    // A fresh copy of the baseline folder for one case.
    fs::path freshData() {
        const fs::path data = work.path() / "data";
        fs::remove_all(data);
        fs::copy(baseline->path() / "data", data, fs::copy_options::recursive);
        return data;
    }

    GameResult play(const fs::path& data) {
        handToGameUser(work.path());
        fs::remove(replay());
        return runGame({"--headless", "--frames", "300", "--data-dir", data.string(), "--trace", "-",
                        "--record", replay().string()});
    }
    fs::path replay() const { return work.path() / "run.replay"; }

    static TempFolder* baseline;
    TempFolder work{"kd-data-damage"};
};

TempFolder* DataFolderDamageTest::baseline = nullptr;

const Case Cases[] = {
    {"backend.db", Damage::RandomBytes, Outcome::MovedAside},
    {"backend.db", Damage::Emptied, Outcome::Harmless},
    {"backend.db", Damage::CutToHalf, Outcome::MovedAside},
    {"backend.db", Damage::FlippedByte, Outcome::MovedAside},
    {"backend.db", Damage::Folder, Outcome::MovedAside},
    {"backend.db", Damage::NoPermission, Outcome::MovedAside},
    {"backend.db", Damage::LinkToNothing, Outcome::MovedAside},
    {"backend.db", Damage::Newer, Outcome::KeptNewer},
    {"prefs.dat", Damage::RandomBytes, Outcome::MovedAside},
    {"prefs.dat", Damage::Emptied, Outcome::MovedAside},
    {"prefs.dat", Damage::CutToHalf, Outcome::MovedAside},
    {"prefs.dat", Damage::FlippedByte, Outcome::MovedAside},
    {"prefs.dat", Damage::Folder, Outcome::MovedAside},
    {"prefs.dat", Damage::NoPermission, Outcome::MovedAside},
    {"prefs.dat", Damage::LinkToNothing, Outcome::MovedAside},
    {"prefs.dat", Damage::Newer, Outcome::KeptNewer},
    {"prefs.key", Damage::RandomBytes, Outcome::MovedAside},
    {"prefs.key", Damage::Emptied, Outcome::MovedAside},
    {"prefs.key", Damage::CutToHalf, Outcome::MovedAside},
    {"prefs.key", Damage::FlippedByte, Outcome::MovedAside},
    {"prefs.key", Damage::Folder, Outcome::MovedAside},
    {"prefs.key", Damage::NoPermission, Outcome::MovedAside},
    {"prefs.key", Damage::LinkToNothing, Outcome::MovedAside},
    {"prefs.key", Damage::Newer, Outcome::KeptNewer},
};

TEST_F(DataFolderDamageTest, EveryDamageOfEveryFileLetsTheGamePlayAndKeepsWhatWasThere) {
    // Each case in its own function, so that a failed assertion ends that case only.
    const auto check = [this](const Case& c) {
        const std::string file = c.file;
        SCOPED_TRACE(file + ": " + damageName(c.damage));
        const fs::path data = freshData();
        const bool prefs = file != "backend.db";
        // A damage to one preference file moves its pair aside with it: what the other holds is kept too.
        const std::string partner = file == "prefs.dat" ? "prefs.key" : "prefs.dat";
        const std::string partnerBefore = prefs ? snapshot(data / partner) : "";
        applyDamage(data / file, file, c.damage);
        handToGameUser(data);
        const std::string before = snapshot(data / file);

        const GameResult result = play(data);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto lines = traceLines(result.out);
        EXPECT_TRUE(showsMenu(lines)) << "the game goes on to its menu";
        const auto said = warnings(lines);
        const int bestScore = startingBestScore(replay());

        switch (c.outcome) {
        case Outcome::MovedAside: {
            ASSERT_EQ(said.size(), 1u) << "one warning line";
            const auto copies = asideCopies(data, file);
            ASSERT_EQ(copies.size(), 1u) << "moved aside once";
            EXPECT_NE(said[0].find(copies[0].string()), std::string::npos) << "it says where: " << said[0];
            EXPECT_EQ(snapshot(copies[0]), before) << "the copy is what was there";
            if (prefs) {
                const auto partnerCopies = asideCopies(data, partner);
                ASSERT_EQ(partnerCopies.size(), 1u);
                EXPECT_EQ(snapshot(partnerCopies[0]), partnerBefore);
                EXPECT_EQ(bestScore, 0) << "settings read as defaults";
            } else {
                EXPECT_TRUE(fs::is_regular_file(data / file)) << "a new database is made";
                EXPECT_EQ(bestScore, kBestScore);
            }
            // The next start finds a sound folder: nothing more to say or move.
            const GameResult again = play(data);
            EXPECT_TRUE(warnings(traceLines(again.out)).empty());
            EXPECT_EQ(asideCopies(data, file).size(), 1u);
            break;
        }
        case Outcome::Harmless:
            EXPECT_TRUE(said.empty()) << said[0];
            EXPECT_TRUE(asideCopies(data, file).empty());
            EXPECT_EQ(bestScore, kBestScore);
            break;
        case Outcome::KeptNewer:
            ASSERT_EQ(said.size(), 1u);
            EXPECT_NE(said[0].find("newer version"), std::string::npos) << said[0];
            EXPECT_EQ(snapshot(data / file), before) << "kept exactly as it is";
            EXPECT_TRUE(asideCopies(data, file).empty());
            if (prefs) {
                EXPECT_EQ(snapshot(data / partner), partnerBefore);
            } else {
                EXPECT_NE(said[0].find("offline"), std::string::npos) << said[0];
            }
            break;
        }
    };
    for (const Case& c : Cases)
        check(c);
}

TEST_F(DataFolderDamageTest, AFolderThatCannotBeWrittenPlaysOfflineOnWhatItCanRead) {
    const fs::path data = freshData();
    handToGameUser(data);
    const auto before = snapshots(data);
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);

    const GameResult result = play(data);
    fs::permissions(data, fs::perms::owner_all);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto lines = traceLines(result.out);
    EXPECT_TRUE(showsMenu(lines));
    const auto said = warnings(lines);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("cannot be written"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("offline"), std::string::npos) << said[0];
    EXPECT_EQ(startingBestScore(replay()), kBestScore) << "what can be read is used";
    EXPECT_EQ(snapshots(data), before) << "nothing written, nothing moved";
}

TEST_F(DataFolderDamageTest, ADataFolderThatIsAFilePlaysOfflineAndLeavesTheFile) {
    const fs::path notAFolder = work.path() / "data";
    writeAll(notAFolder, "a file where the data folder should be");
    handToGameUser(work.path());
    const GameResult result = play(notAFolder);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto lines = traceLines(result.out);
    EXPECT_TRUE(showsMenu(lines));
    const auto said = warnings(lines);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("cannot be written"), std::string::npos) << said[0];
    EXPECT_EQ(readAll(notAFolder), "a file where the data folder should be");
}

} // namespace
} // namespace kd::test
