// The chosen player name kept in the sealed preference store: read back by a new store on the same folder,
// refused when invalid, absent when a write stopped half way, and beside the game's own settings.
#include "app/kestrin-dash/StoredPlayerName.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/StorageError.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace kd::app {
namespace {

TEST(StoredPlayerName, ANameStoredIsReadBackFromTheFolderAndReplacesTheLastOne) {
    test::TempFolder folder;
    {
        PreferenceStore store(folder.path());
        EXPECT_EQ(storedPlayerName(store), std::nullopt) << "nothing stored yet";
        store.SetInt("HighScore", 1200);
        storePlayerName(store, "thumb_racer-20");
        storePlayerName(store, "Kit");
    }
    PreferenceStore reopened(folder.path());
    EXPECT_EQ(storedPlayerName(reopened), std::optional<std::string>("Kit")) << "not 'Kitmb_racer-20'";
    EXPECT_EQ(reopened.GetInt("HighScore", 0), 1200) << "the game's settings are kept beside it";
}

TEST(StoredPlayerName, InvalidNamesAreRefusedAndNothingIsStored) {
    test::TempFolder folder;
    PreferenceStore store(folder.path());
    for (const std::string name :
         {"a", "", "twenty-one-characters", "with space", "semi;colon", "caf\xc3\xa9"}) {
        EXPECT_FALSE(validPlayerName(name)) << name;
        EXPECT_THROW(storePlayerName(store, name), std::invalid_argument) << name;
    }
    EXPECT_EQ(storedPlayerName(store), std::nullopt);
    for (const std::string name : {"ab", "A-b_9", "twenty-characters-20"})
        EXPECT_TRUE(validPlayerName(name)) << name;
}

TEST(StoredPlayerName, WhatIsNotAWholeValidNameReadsAsNone) {
    const struct {
        const char* what;
        int length;
        std::vector<int> codes;
    } cases[] = {
        {"a write stopped before the length", 0, {'K', 'i', 't'}},
        {"a length beyond the characters", 4, {'K', 'i', 't'}},
        {"a character the backend refuses", 3, {'K', ' ', 't'}},
        {"a code outside ASCII", 3, {'K', 300, 't'}},
        {"a length over 20", 21, std::vector<int>(21, 'a')},
    };
    for (const auto& c : cases) {
        test::TempFolder folder;
        PreferenceStore store(folder.path());
        for (std::size_t i = 0; i < c.codes.size(); ++i)
            store.SetInt(std::string(kPlayerNameKey) + "." + std::to_string(i), c.codes[i]);
        store.SetInt(kPlayerNameKey, c.length);
        EXPECT_EQ(storedPlayerName(store), std::nullopt) << c.what;
    }
}

TEST(StoredPlayerName, ANameIsOneWriteAndAWriteCutShortKeepsTheLastName) {
    test::TempFolder folder;
    {
        PreferenceStore store(folder.path());
        storePlayerName(store, "thumb_racer-20");
        int renames = 0;
        store.SetBeforeRenameHook([&renames](const std::filesystem::path&) { ++renames; });
        storePlayerName(store, "Kit");
        EXPECT_EQ(renames, 1) << "the whole name sealed and written once, not once per character";
        // The program stops between the new file and its rename: the file on disk is the one before.
        store.SetBeforeRenameHook([](const std::filesystem::path&) { throw StorageError("cut"); });
        EXPECT_THROW(storePlayerName(store, "Zed-9"), StorageError);
    }
    PreferenceStore reopened(folder.path());
    EXPECT_EQ(storedPlayerName(reopened), std::optional<std::string>("Kit"));
}

} // namespace
} // namespace kd::app
