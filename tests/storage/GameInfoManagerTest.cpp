// The stored settings and best score over a preference store in a temporary folder.
#include "support/TempFolder.h"

#include "engine/storage/PreferenceStore.h"
#include "game/run/GameInfoManager.h"
#include "game/run/PlayerPrefsName.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Runs the one GameInfoManager instance against real preference stores in a temporary folder.
// Every test starts with a newly attached store whose hooks log writes and warnings into the
// fixture. Attaching another store over the same folder stands for a relaunch, so a value that
// survives it has come from the file and not from memory.
class GameInfoManagerTest : public ::testing::Test {
protected:
    void SetUp() override { attachFresh(); }
    // The store's hooks capture this fixture, so the shared instance must not go on using that
    // store after the test.
    void TearDown() override { GameInfoManager::Instance->Attach(nullptr); }

    // A new store over the same folder, as after a relaunch.
    void attachFresh() {
        store = std::make_shared<kd::PreferenceStore>(folder.path());
        // Hooks belong to a store, so each new one needs them again. The two logs are not cleared
        // here: their counts run on across relaunches within a test.
        store->SetWriteHook([this](const std::string& key, int value) { writes.emplace_back(key, value); });
        store->SetWarningHook([this](const std::string& text) { warnings.push_back(text); });
        GameInfoManager::Instance->Attach(store);
    }

    kd::test::TempFolder folder;
    std::shared_ptr<kd::PreferenceStore> store;
    std::vector<std::pair<std::string, int>> writes;
    std::vector<std::string> warnings;
};

TEST_F(GameInfoManagerTest, KeyNamesAreTheStoredOnes) {
    EXPECT_STREQ(PlayerPrefsName::Option_Vibration, "Op_Vibration");
    EXPECT_STREQ(PlayerPrefsName::TutorialPlay, "TutorialPlay");
    EXPECT_STREQ(PlayerPrefsName::HighScore, "HighScore");
}

// Vibration defaults to on, the tutorial flag to off and the score to 0; reading them must not
// create the file.
TEST_F(GameInfoManagerTest, FreshInstallGivesTheDefaultsWithoutWriting) {
    auto* info = GameInfoManager::Instance;
    EXPECT_TRUE(info->GetOption_Vibration());
    EXPECT_FALSE(info->GetTutorialPlay());
    EXPECT_EQ(info->GetHightScore(), 0);
    EXPECT_TRUE(writes.empty());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / kd::PreferenceStore::FileName));
}

// All six accessors throw without a store, so a forgotten Attach cannot pass for default settings.
TEST_F(GameInfoManagerTest, UseWithoutAStoreIsAnError) {
    auto* info = GameInfoManager::Instance;
    info->Attach(nullptr);
    EXPECT_THROW(info->GetOption_Vibration(), GameInfoManagerError);
    EXPECT_THROW(info->SetOption_Vibration(true), GameInfoManagerError);
    EXPECT_THROW(info->GetTutorialPlay(), GameInfoManagerError);
    EXPECT_THROW(info->SetTutorialPlay(), GameInfoManagerError);
    EXPECT_THROW(info->GetHightScore(), GameInfoManagerError);
    EXPECT_THROW(info->SetHightScore(10), GameInfoManagerError);
}

TEST_F(GameInfoManagerTest, BestScoreIsStoredOnlyWhenHigher) {
    struct Case {
        std::optional<int> stored;
        int score;
        int expected;
        bool writes;
    };
    // An equal score is not written. With nothing stored the best counts as 0, so 0 and -3 write
    // nothing and 1 does; a stored -10 is a real value, which -3 beats.
    const Case cases[] = {
        {120, 120, 120, false},      {100, 120, 120, true},        {150, 120, 150, false},
        {std::nullopt, 0, 0, false}, {std::nullopt, -3, 0, false}, {std::nullopt, 1, 1, true},
        {-10, -3, -3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << (c.stored ? std::to_string(*c.stored) : "none")
                                        << ", score " << c.score);
        // Removed before the new store is attached, so that no score carries over from the
        // previous case.
        std::filesystem::remove(folder.path() / kd::PreferenceStore::FileName);
        attachFresh();
        if (c.stored) store->SetInt("HighScore", *c.stored);
        // Drops the write made by seeding the stored score, leaving only those of SetHightScore to
        // count.
        writes.clear();
        GameInfoManager::Instance->SetHightScore(c.score);
        EXPECT_EQ(GameInfoManager::Instance->GetHightScore(), c.expected);
        EXPECT_EQ(writes.size(), c.writes ? 1u : 0u);
        attachFresh();
        EXPECT_EQ(GameInfoManager::Instance->GetHightScore(), c.expected) << "after a relaunch";
    }
}

TEST_F(GameInfoManagerTest, FlagsAreOnOnlyAtOne) {
    // Only exactly 1 means on; 2 and -1 read as off although they are nonzero.
    const std::pair<int, bool> cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
    for (const auto& [stored, on] : cases) {
        store->SetInt("Op_Vibration", stored);
        store->SetInt("TutorialPlay", stored);
        EXPECT_EQ(GameInfoManager::Instance->GetOption_Vibration(), on) << stored;
        EXPECT_EQ(GameInfoManager::Instance->GetTutorialPlay(), on) << stored;
    }
}

TEST_F(GameInfoManagerTest, VibrationHoldingTwoReadsOffAndTogglingStoresOne) {
    auto* info = GameInfoManager::Instance;
    store->SetInt("Op_Vibration", 2);
    EXPECT_FALSE(info->GetOption_Vibration());
    // The 2 reads as off, so its negation stores 1. The fallback of -1 below would expose a
    // missing key.
    info->SetOption_Vibration(!info->GetOption_Vibration());
    EXPECT_EQ(store->GetInt("Op_Vibration", -1), 1);
    EXPECT_TRUE(info->GetOption_Vibration());
}

TEST_F(GameInfoManagerTest, TwoTogglesBringTheStoredValueBack) {
    for (int start : {0, 1}) {
        store->SetInt("Op_Vibration", start);
        auto* info = GameInfoManager::Instance;
        info->SetOption_Vibration(!info->GetOption_Vibration());
        // From 0 the stored values go 1, 0; from 1 they go 0, 1.
        EXPECT_EQ(store->GetInt("Op_Vibration", -1), 1 - start);
        info->SetOption_Vibration(!info->GetOption_Vibration());
        EXPECT_EQ(store->GetInt("Op_Vibration", -1), start);
    }
}

TEST_F(GameInfoManagerTest, TwoTogglesFromAFreshInstallLeaveVibrationOn) {
    auto* info = GameInfoManager::Instance;
    info->SetOption_Vibration(!info->GetOption_Vibration());
    EXPECT_FALSE(info->GetOption_Vibration());
    info->SetOption_Vibration(!info->GetOption_Vibration());
    EXPECT_TRUE(info->GetOption_Vibration());
    // The first toggle negates the unstored default of on, hence 0 comes first; going back to the
    // default is written as 1 too.
    const std::vector<std::pair<std::string, int>> expected{{"Op_Vibration", 0}, {"Op_Vibration", 1}};
    EXPECT_EQ(writes, expected);
}

TEST_F(GameInfoManagerTest, TutorialFlagOutlivesARelaunch) {
    GameInfoManager::Instance->SetTutorialPlay();
    EXPECT_TRUE(GameInfoManager::Instance->GetTutorialPlay());
    attachFresh();
    EXPECT_TRUE(GameInfoManager::Instance->GetTutorialPlay());
    // The fallback is 0, so a lost key could not pass for a stored 1.
    EXPECT_EQ(store->GetInt("TutorialPlay", 0), 1);
}

TEST_F(GameInfoManagerTest, TamperedSettingsReadAsDefaultsAndTheGameGoesOn) {
    GameInfoManager::Instance->SetHightScore(500);
    GameInfoManager::Instance->SetOption_Vibration(false);
    // Both values set above differ from their defaults, so reading 0 and on shows that the whole
    // file was rejected, with one warning in total.
    kd::test::writeAll(folder.path() / kd::PreferenceStore::FileName, "KDPREFS1\nedited\n00\n");
    attachFresh();
    auto* info = GameInfoManager::Instance;
    EXPECT_EQ(info->GetHightScore(), 0);
    EXPECT_TRUE(info->GetOption_Vibration());
    EXPECT_EQ(warnings.size(), 1u);
    info->SetHightScore(30);
    attachFresh();
    EXPECT_EQ(info->GetHightScore(), 30);
    // The log still holds the earlier warning, so a count of one means this relaunch added none.
    EXPECT_TRUE(warnings.size() == 1u) << "the file written after the damage is valid";
}

} // namespace
