// The protected preference store: values across instances, nothing plain on disk, damage read as absent keys
// and reported once, and a crash between writing and renaming keeping the previous values.
#include "support/TempFolder.h"

#include "engine/storage/AtomicFile.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/StorageError.h"

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

namespace kd {
namespace {

using test::readAll;
using test::writeAll;

// A store over the test's folder that records what its hooks receive.
struct Recorded {
    std::vector<std::string> warnings;
    std::vector<std::pair<std::string, int>> writes;

    std::unique_ptr<PreferenceStore> open(const std::filesystem::path& folder) {
        auto store = std::make_unique<PreferenceStore>(folder);
        store->SetWarningHook([this](const std::string& text) { warnings.push_back(text); });
        store->SetWriteHook([this](const std::string& key, int value) { writes.emplace_back(key, value); });
        return store;
    }
};

class PreferenceStoreTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return folder.path() / PreferenceStore::FileName; }
    std::filesystem::path keyFile() const { return folder.path() / PreferenceStore::KeyFileName; }

    // Stores the values every damage case starts from.
    void storeBaseline() {
        Recorded recorded;
        auto store = recorded.open(folder.path());
        store->SetInt("HighScore", 4321);
        store->SetInt("Op_Vibration", 0);
        ASSERT_TRUE(recorded.warnings.empty());
    }

    test::TempFolder folder;
};

TEST_F(PreferenceStoreTest, FreshFolderGivesDefaultsAndWritesNothing) {
    Recorded recorded;
    auto store = recorded.open(folder.path() / "not" / "yet" / "there");
    EXPECT_EQ(store->GetInt("HighScore", 7), 7);
    EXPECT_FALSE(store->HasKey("HighScore"));
    EXPECT_TRUE(recorded.warnings.empty());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "not"));
    store->SetInt("HighScore", 9); // the first write creates the folder
    EXPECT_EQ(recorded.open(folder.path() / "not" / "yet" / "there")->GetInt("HighScore", 0), 9);
}

TEST_F(PreferenceStoreTest, ValuesSurviveANewInstance) {
    const std::pair<std::string, int> values[] = {
        {"HighScore", 120},
        {"Op_Vibration", 0},
        {"TutorialPlay", 1},
        {"min", INT_MIN},
        {"max", INT_MAX},
        {"neg", -5},
        {"", 3},
        {"k\xC3\xA9y with spaces=\"quotes\"\n", 11},
    };
    Recorded recorded;
    {
        auto store = recorded.open(folder.path());
        for (const auto& [key, value] : values)
            store->SetInt(key, value);
        store->SetInt("HighScore", 150); // overwrite
    }
    auto reopened = recorded.open(folder.path());
    for (const auto& [key, value] : values) {
        EXPECT_TRUE(reopened->HasKey(key)) << key;
        EXPECT_EQ(reopened->GetInt(key, 999), key == "HighScore" ? 150 : value) << key;
    }
    EXPECT_FALSE(reopened->HasKey("absent"));
    EXPECT_TRUE(recorded.warnings.empty());
}

TEST_F(PreferenceStoreTest, EveryWriteIsReportedInOrder) {
    Recorded recorded;
    auto store = recorded.open(folder.path());
    store->SetInt("HighScore", 10);
    store->SetInt("HighScore", 10);
    store->SetInt("Op_Vibration", 0);
    const std::vector<std::pair<std::string, int>> expected{
        {"HighScore", 10}, {"HighScore", 10}, {"Op_Vibration", 0}};
    EXPECT_EQ(recorded.writes, expected);
}

TEST_F(PreferenceStoreTest, TheFileHoldsNoPlainKeyOrValue) {
    Recorded recorded;
    auto store = recorded.open(folder.path());
    store->SetInt("HighScore", 987654);
    const std::string first = readAll(file());
    EXPECT_EQ(first.find("HighScore"), std::string::npos);
    EXPECT_EQ(first.find("987654"), std::string::npos);
    store->SetInt("HighScore", 987654);
    EXPECT_NE(readAll(file()), first) << "each write draws a fresh IV";
    EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::none);
}

struct Damage {
    const char* name;
    std::function<void(const std::filesystem::path& file, const std::filesystem::path& keyFile)> apply;
};

std::string flipped(std::string text, std::size_t at) {
    text[at] = text[at] == 'A' ? 'B' : 'A';
    return text;
}

const Damage Damages[] = {
    {"payload character changed", [](auto& f, auto&) { writeAll(f, flipped(readAll(f), 12)); }},
    {"check character changed",
     [](auto& f, auto&) {
         auto t = readAll(f);
         char& digit = t[t.size() - 5]; // still a hex digit, so only the check itself can notice
         digit = digit == '0' ? '1' : '0';
         writeAll(f, t);
     }},
    {"header changed", [](auto& f, auto&) { writeAll(f, flipped(readAll(f), 0)); }},
    {"truncated to half",
     [](auto& f, auto&) {
         auto t = readAll(f);
         writeAll(f, t.substr(0, t.size() / 2));
     }},
    {"last newline missing",
     [](auto& f, auto&) {
         auto t = readAll(f);
         writeAll(f, t.substr(0, t.size() - 1));
     }},
    {"empty file", [](auto& f, auto&) { writeAll(f, ""); }},
    {"line appended", [](auto& f, auto&) { writeAll(f, readAll(f) + "HighScore=999999\n"); }},
    {"hand-written plain values", [](auto& f, auto&) { writeAll(f, "{\"HighScore\": 999999}\n"); }},
    {"binary garbage", [](auto& f, auto&) { writeAll(f, std::string("\x00\xFF\x10garbage\n", 11)); }},
    {"oversized file", [](auto& f, auto&) { writeAll(f, std::string(2 << 20, 'A')); }},
    {"key file removed", [](auto&, auto& k) { std::filesystem::remove(k); }},
    {"key file damaged", [](auto&, auto& k) { writeAll(k, flipped(readAll(k), 3)); }},
    {"key file replaced", [](auto&, auto& k) { writeAll(k, "KDPREFSKEY1\n" + std::string(64, 'a') + "\n"); }},
    {"file from another install",
     [](auto& f, auto& k) {
         test::TempFolder other;
         PreferenceStore elsewhere(other.path());
         elsewhere.SetInt("HighScore", 999999);
         writeAll(f, readAll(other.path() / PreferenceStore::FileName));
         (void)k;
     }},
};

TEST_F(PreferenceStoreTest, DamagedFileReadsAsDefaultsOnceReportedAndTheGameGoesOn) {
    for (const auto& damage : Damages) {
        SCOPED_TRACE(damage.name);
        std::filesystem::remove(file());
        std::filesystem::remove(keyFile());
        storeBaseline();
        damage.apply(file(), keyFile());

        Recorded recorded;
        auto store = recorded.open(folder.path());
        EXPECT_EQ(store->GetInt("HighScore", 0), 0);
        EXPECT_EQ(store->GetInt("Op_Vibration", 1), 1);
        EXPECT_FALSE(store->HasKey("HighScore"));
        ASSERT_EQ(recorded.warnings.size(), 1u) << "reported once, however often it is read";
        EXPECT_NE(recorded.warnings[0].find("damaged or were edited"), std::string::npos)
            << recorded.warnings[0];

        store->SetInt("TutorialPlay", 1);
        EXPECT_EQ(store->GetInt("TutorialPlay", 0), 1);
        EXPECT_EQ(recorded.warnings.size(), 1u);

        Recorded after;
        auto reopened = after.open(folder.path());
        EXPECT_EQ(reopened->GetInt("TutorialPlay", 0), 1)
            << "the write after the damage produced a valid file";
        EXPECT_FALSE(reopened->HasKey("HighScore")) << "nothing of the damaged file came back";
        EXPECT_TRUE(after.warnings.empty());
    }
}

// The entries of the folder whose names start with `prefix`, other than `prefix` itself.
std::vector<std::filesystem::path> asideCopies(const std::filesystem::path& folder,
                                               const std::string& prefix) {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != prefix && name.rfind(prefix + ".damaged-", 0) == 0) out.push_back(entry.path());
    }
    return out;
}

struct Unreadable {
    const char* name;
    bool keyFile; // the damage is done to the key file, else to the preference file
    std::function<void(const std::filesystem::path& target)> apply;
};

const Unreadable UnreadableCases[] = {
    {"file: a byte of the payload flipped", false, [](auto& f) { writeAll(f, flipped(readAll(f), 12)); }},
    {"file: random bytes", false, [](auto& f) { writeAll(f, std::string("\x9c\x01\xfe\x37\x00\x88", 6)); }},
    {"file: a folder", false,
     [](auto& f) {
         std::filesystem::remove(f);
         std::filesystem::create_directory(f);
     }},
    {"file: a link to nothing", false,
     [](auto& f) {
         std::filesystem::remove(f);
         std::filesystem::create_symlink("/nonexistent/prefs", f);
     }},
    {"key: a hex digit of the key changed", true,
     [](auto& k) {
         auto t = readAll(k);
         t[20] = t[20] == '0' ? '1' : '0';
         writeAll(k, t);
     }},
    {"key: truncated to half", true,
     [](auto& k) {
         auto t = readAll(k);
         writeAll(k, t.substr(0, t.size() / 2));
     }},
    {"key: a folder", true,
     [](auto& k) {
         std::filesystem::remove(k);
         std::filesystem::create_directory(k);
     }},
};

TEST_F(PreferenceStoreTest, UnreadableFilesAreMovedAsideAsAPairBeforeAnythingIsWritten) {
    for (const auto& damage : UnreadableCases) {
        SCOPED_TRACE(damage.name);
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            std::filesystem::remove_all(entry.path());
        storeBaseline();
        const std::string goodFile = readAll(file());
        const std::string goodKey = readAll(keyFile());
        damage.apply(damage.keyFile ? keyFile() : file());

        Recorded recorded;
        auto store = recorded.open(folder.path());
        EXPECT_EQ(store->GetInt("HighScore", 0), 0);
        ASSERT_EQ(recorded.warnings.size(), 1u);
        const auto filesAside = asideCopies(folder.path(), PreferenceStore::FileName);
        const auto keysAside = asideCopies(folder.path(), PreferenceStore::KeyFileName);
        ASSERT_EQ(filesAside.size(), 1u) << "the preference file is kept, whichever of the pair is damaged";
        ASSERT_EQ(keysAside.size(), 1u) << "the key goes with it";
        EXPECT_EQ(filesAside[0].extension(), keysAside[0].extension()) << "one suffix for the pair";
        EXPECT_NE(recorded.warnings[0].find(filesAside[0].string()), std::string::npos)
            << recorded.warnings[0];
        EXPECT_NE(recorded.warnings[0].find(keysAside[0].string()), std::string::npos)
            << recorded.warnings[0];
        // The intact one of the pair is kept byte for byte, so the best score can still be read from it.
        if (damage.keyFile)
            EXPECT_EQ(readAll(filesAside[0]), goodFile);
        else
            EXPECT_EQ(readAll(keysAside[0]), goodKey);
        EXPECT_FALSE(std::filesystem::exists(file()));

        store->SetInt("TutorialPlay", 1);
        Recorded after;
        EXPECT_EQ(after.open(folder.path())->GetInt("TutorialPlay", 0), 1);
        EXPECT_TRUE(after.warnings.empty()) << "moved aside once";
        EXPECT_EQ(asideCopies(folder.path(), PreferenceStore::FileName).size(), 1u);
    }
}

TEST_F(PreferenceStoreTest, FilesOfANewerFormatAreKeptAsTheyAreAndChangesStayInMemory) {
    const std::pair<const char*, bool> cases[] = {{"KDPREFS2\nsomething new\n", false},
                                                  {"KDPREFSKEY12\nanother key form\n", true}};
    for (const auto& [text, isKey] : cases) {
        SCOPED_TRACE(text);
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            std::filesystem::remove_all(entry.path());
        storeBaseline();
        writeAll(isKey ? keyFile() : file(), text);
        const std::string fileBefore = readAll(file()), keyBefore = readAll(keyFile());

        Recorded recorded;
        auto store = recorded.open(folder.path());
        EXPECT_EQ(store->GetInt("HighScore", 0), 0);
        ASSERT_EQ(recorded.warnings.size(), 1u);
        EXPECT_NE(recorded.warnings[0].find("newer version"), std::string::npos) << recorded.warnings[0];
        store->SetInt("HighScore", 77);
        EXPECT_EQ(store->GetInt("HighScore", 0), 77) << "the run goes on with what it changed";
        EXPECT_FALSE(store->SavesChanges());
        EXPECT_TRUE(recorded.writes.empty());
        EXPECT_EQ(readAll(file()), fileBefore);
        EXPECT_EQ(readAll(keyFile()), keyBefore);
        EXPECT_TRUE(asideCopies(folder.path(), PreferenceStore::FileName).empty());
    }
}

TEST_F(PreferenceStoreTest, ChangesKeptInMemoryReachNoFile) {
    storeBaseline();
    const std::string before = readAll(file());
    Recorded recorded;
    auto store = recorded.open(folder.path());
    store->KeepChangesInMemory();
    store->SetInt("HighScore", 9999);
    EXPECT_EQ(store->GetInt("HighScore", 0), 9999);
    EXPECT_EQ(readAll(file()), before);
    EXPECT_EQ(recorded.open(folder.path())->GetInt("HighScore", 0), 4321);
}

TEST_F(PreferenceStoreTest, CrashBetweenWriteAndRenameKeepsThePreviousValues) {
    storeBaseline();
    const std::string before = readAll(file());
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must write into this test's folder
    EXPECT_EXIT(
        {
            PreferenceStore store(folder.path());
            store.SetBeforeRenameHook([](const std::filesystem::path&) { ::_exit(42); });
            store.SetInt("HighScore", 99999);
        },
        ::testing::ExitedWithCode(42), "");

    const auto temp = atomicTempPathFor(file());
    EXPECT_TRUE(std::filesystem::exists(temp))
        << "the crash happened with the new file complete but not renamed";
    EXPECT_EQ(readAll(file()), before);

    Recorded recorded;
    auto store = recorded.open(folder.path());
    EXPECT_EQ(store->GetInt("HighScore", 0), 4321);
    EXPECT_EQ(store->GetInt("Op_Vibration", 1), 0);
    EXPECT_TRUE(recorded.warnings.empty());

    store->SetInt("HighScore", 5000); // the stale temporary file is overwritten and renamed
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_EQ(recorded.open(folder.path())->GetInt("HighScore", 0), 5000);
}

TEST_F(PreferenceStoreTest, StaleGarbageTemporaryFileIsIgnored) {
    storeBaseline();
    writeAll(atomicTempPathFor(file()), "half a fi");
    Recorded recorded;
    auto store = recorded.open(folder.path());
    EXPECT_EQ(store->GetInt("HighScore", 0), 4321);
    EXPECT_TRUE(recorded.warnings.empty());
}

TEST_F(PreferenceStoreTest, FailedWriteChangesNothingAndIsNotReported) {
    storeBaseline();
    const std::string before = readAll(file());
    Recorded recorded;
    auto store = recorded.open(folder.path());
    store->SetBeforeRenameHook([](const std::filesystem::path&) { throw StorageError("disk went away"); });
    EXPECT_THROW(store->SetInt("HighScore", 1), StorageError);
    EXPECT_EQ(store->GetInt("HighScore", 0), 4321) << "memory keeps what the file holds";
    EXPECT_TRUE(recorded.writes.empty());
    EXPECT_EQ(readAll(file()), before);
    EXPECT_FALSE(std::filesystem::exists(atomicTempPathFor(file())));

    store->SetBeforeRenameHook({});
    store->SetInt("HighScore", 1);
    EXPECT_EQ(recorded.open(folder.path())->GetInt("HighScore", 0), 1);
}

TEST_F(PreferenceStoreTest, KeyThatIsNotUtf8IsRefused) {
    PreferenceStore store(folder.path());
    EXPECT_THROW(store.SetInt("bad\xFFkey", 1), StorageError);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(PreferenceStoreTest, ABatchIsOneSealedWriteOfAllItsValuesReportedInOrder) {
    Recorded recorded;
    auto store = recorded.open(folder.path());
    store->SetInt("HighScore", 7);
    int renames = 0;
    store->SetBeforeRenameHook([&renames](const std::filesystem::path&) { ++renames; });
    const std::vector<std::pair<std::string, int>> batch{{"A", 1}, {"B", 2}, {"A", 3}, {"HighScore", 9}};
    store->SetInts(batch);
    EXPECT_EQ(renames, 1) << "one write of the file for the whole batch";
    const std::vector<std::pair<std::string, int>> expected{
        {"HighScore", 7}, {"A", 1}, {"B", 2}, {"A", 3}, {"HighScore", 9}};
    EXPECT_EQ(recorded.writes, expected);
    auto reopened = recorded.open(folder.path());
    EXPECT_EQ(reopened->GetInt("A", 0), 3) << "a key given twice keeps its last value";
    EXPECT_EQ(reopened->GetInt("B", 0), 2);
    EXPECT_EQ(reopened->GetInt("HighScore", 0), 9);
}

TEST_F(PreferenceStoreTest, ABatchThatCannotBeWrittenOrHoldsABadKeyChangesNothing) {
    storeBaseline();
    const std::string before = readAll(file());
    const std::vector<std::pair<std::string, int>> withBadKey{{"HighScore", 1}, {"bad\xFFkey", 2}};
    const std::vector<std::pair<std::string, int>> good{{"HighScore", 1}, {"Op_Vibration", 1}};
    for (const bool failWrite : {false, true}) {
        Recorded recorded;
        auto store = recorded.open(folder.path());
        if (failWrite)
            store->SetBeforeRenameHook(
                [](const std::filesystem::path&) { throw StorageError("disk went away"); });
        EXPECT_THROW(store->SetInts(failWrite ? good : withBadKey), StorageError) << failWrite;
        EXPECT_EQ(store->GetInt("HighScore", 0), 4321) << failWrite;
        EXPECT_EQ(store->GetInt("Op_Vibration", -1), 0) << failWrite;
        EXPECT_TRUE(recorded.writes.empty()) << failWrite;
        EXPECT_EQ(readAll(file()), before) << failWrite;
    }
}

} // namespace
} // namespace kd
