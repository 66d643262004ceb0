// The stored options the settings window adds: reduced motion on the shared store, the store handed out by
// the stored settings, and the volume steps of the window's buttons.
#include "settings/SettingsRun.h"

#include "engine/storage/PreferenceStore.h"
#include "game/run/GameInfoManager.h"
#include "game/run/MotionSettings.h"
#include "game/windows/UISettingWindow.h"

#include <gtest/gtest.h>

namespace kd::test {
namespace {

TEST(MotionSettingsTest, OffByDefaultOnOnlyForOneAndWrittenThrough) {
    TempFolder dir;
    auto store = std::make_shared<PreferenceStore>(dir.path());
    MotionSettings motion(store);
    EXPECT_FALSE(motion.GetReducedMotion()) << "a fresh install moves fully";
    EXPECT_FALSE(store->HasKey("Op_ReducedMotion")) << "reading writes nothing";

    struct Case {
        int stored;
        bool reads;
    };
    for (const Case c : {Case{1, true}, Case{0, false}, Case{2, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.stored);
        store->SetInt("Op_ReducedMotion", c.stored);
        EXPECT_EQ(motion.GetReducedMotion(), c.reads);
        EXPECT_EQ(ReducedMotionOn(&motion), c.reads);
    }

    motion.SetReducedMotion(true);
    EXPECT_EQ(PreferenceStore(dir.path()).GetInt("Op_ReducedMotion", -5), 1) << "a later launch reads it";
    motion.SetReducedMotion(false);
    EXPECT_EQ(PreferenceStore(dir.path()).GetInt("Op_ReducedMotion", -5), 0);
}

TEST(MotionSettingsTest, NeedsAStoreAndAbsentSettingsMeanFullMotion) {
    EXPECT_THROW(MotionSettings(nullptr), std::invalid_argument);
    EXPECT_FALSE(ReducedMotionOn(nullptr));
}

TEST(GameInfoManagerStoreTest, HandsOutTheAttachedStoreAndRefusesWithoutOne) {
    GameInfoManager::Instance->Attach(nullptr);
    EXPECT_THROW(GameInfoManager::Instance->Store(), GameInfoManagerError);

    TempFolder dir;
    auto store = std::make_shared<PreferenceStore>(dir.path());
    GameInfoManager::Instance->Attach(store);
    EXPECT_EQ(GameInfoManager::Instance->Store(), store);
    // What goes through the handed-out store is what the stored settings read.
    GameInfoManager::Instance->Store()->SetInt("Op_Vibration", 0);
    EXPECT_FALSE(GameInfoManager::Instance->GetOption_Vibration());
    GameInfoManager::Instance->Attach(nullptr);
}

TEST(VolumeStepTest, StepsTenAtATimeOntoTheGridWithinTheRange) {
    struct Case {
        int volume;
        int direction;
        int expected;
    };
    const Case cases[] = {
        {80, -1, 70},
        {80, 1, 90},
        {0, -1, 0},
        {0, 1, 10},
        {100, 1, 100},
        {100, -1, 90},
        {35, -1, 30},
        {35, 1, 40},
        {5, -1, 0},
        {95, 1, 100},
        {1, -1, 0},
        {99, 1, 100},
        // Out of the range (never stored by the game): treated as the nearest end.
        {140, -1, 90},
        {-20, 1, 10},
    };
    for (const Case c : cases) {
        SCOPED_TRACE(std::to_string(c.volume) + (c.direction < 0 ? " down" : " up"));
        EXPECT_EQ(UISettingWindow::SteppedVolume(c.volume, c.direction), c.expected);
    }
    EXPECT_THROW(UISettingWindow::SteppedVolume(50, 0), std::invalid_argument);
    EXPECT_THROW(UISettingWindow::SteppedVolume(50, 10), std::invalid_argument);
}

} // namespace
} // namespace kd::test
