// The attract mode in the real game, headless on a fixed seed: the demo starts after the idle time of
// simulated frames and not before, any input ends it without pressing anything, a caught demo brings the
// menu back with no continue or game over, nothing is stored or sent on the player's behalf, a normal run
// afterwards plays and stores as before, and without --attract the runner never plays one.
#include "attract/AttractRun.h"

#include "engine/storage/PreferenceStore.h"
#include "game/core/MessageManager.h"
#include "game/online/GameAnalytics.h"
#include "game/run/AttractMode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace kd::test {
namespace {

constexpr double Idle = 5.0;
// Frames of the idle time at 1/60 s.
constexpr std::int64_t IdleFrames = 300;
// The menu's first Show_MenuWindow comes at about 3.6 s; two demos and their returns fit in this.
constexpr std::int64_t TwoDemos = 3000;

AttractRunSetup withAttract(double seconds = Idle) {
    AttractRunSetup setup;
    setup.attract = seconds;
    return setup;
}

TEST(AttractMode, StartsAfterTheIdleTimeInSimulatedFramesAndNotBefore) {
    const struct {
        double idle;
        double step;
        std::int64_t frames;
    } cases[] = {{5.0, 1.0 / 60.0, 300}, {5.0, 1.0 / 30.0, 150}, {2.5, 1.0 / 60.0, 150}};
    for (const auto& c : cases) {
        TempFolder data;
        AttractRunSetup setup = withAttract(c.idle);
        setup.timeStep = c.step;
        AttractRun run("", 1200, data.path(), setup);
        const auto menu = run.firstSent("Show_MenuWindow");
        ASSERT_GE(menu, 0);
        // The menu arrives a frame after it is sent; the demo starts once it has stood idle that long.
        const auto start = run.firstSent("Call_GameStart");
        EXPECT_EQ(start - (menu + 1), c.frames) << c.idle << " s at " << c.step << " s a frame";
        EXPECT_EQ(run.firstSent("Hide_MenuWindow"), start);
        EXPECT_TRUE(run.sent("Show_GameTutorial").empty()) << "the demo starts without the tutorial";
    }
}

TEST(AttractMode, InputAtTheMenuRestartsTheCount) {
    TempFolder data;
    // A tap on the dimmed menu, then a key that goes down and comes up a frame later.
    AttractRun run("on Show_MenuWindow +100 tap 20 640\n+150 key down\n", 1500, data.path(), withAttract());
    const auto menu = run.firstSent("Show_MenuWindow");
    const auto lastInput = menu + 100 + 150 + 1;
    EXPECT_EQ(run.firstSent("Call_GameStart"), lastInput + IdleFrames);
}

TEST(AttractMode, AnInputDuringTheDemoEndsItAtOnceAndPressesNothing) {
    // Each input comes 120 frames into the demo; none of them may also act in the run or on the menu.
    for (const std::string input : {"click hud.pause", "key escape", "key left", "key right", "tap 180 900",
                                    "tap 360 745", "down hud.right", "down lane.3"}) {
        TempFolder data;
        AttractRun run("on Hide_MenuWindow +120 " + input + "\n", 1400, data.path(), withAttract());
        const auto start = run.firstSent("Call_GameStart");
        ASSERT_GE(start, 0) << input;
        const auto at = start + 120;
        EXPECT_EQ(run.firstSent("Event_GameReset"), at) << input;
        EXPECT_EQ(run.firstSent("Show_MenuWindow", start), at) << input;
        // No run starts from that input; the next demo comes after the full idle time once the menu is back.
        const auto next = run.firstSent("Call_GameStart", at);
        EXPECT_EQ(next, at + 1 + IdleFrames) << input;
        for (const char* id :
             {"Show_GamePuaseWindow", "Show_GameTutorial", "Show_SettingWindow", "Show_GameOverWindow",
              "Show_GameConitnueWindow", "Event_Input_TurboButton", "Event_Touch_RoadLine"}) {
            const auto f = run.firstSent(id, at);
            EXPECT_TRUE(f < 0 || f >= next) << input << " also sent " << id << " at " << f;
        }
        EXPECT_TRUE(run.of("alert").empty()) << input << " asked to quit";
    }
}

TEST(AttractMode, ACaughtDemoBringsTheMenuBackWithNoContinueOrGameOver) {
    TempFolder data;
    AttractRunSetup setup = withAttract();
    setup.probeEvery = 1;
    std::vector<std::pair<std::int64_t, bool>> banner; // (frame, shown) whenever it changes
    setup.onFrame = [&](Scene& scene, std::int64_t f) {
        const GameObject* root = scene.find("DemoBanner", true);
        const bool shown = root && root->activeInHierarchy();
        if (banner.empty() || banner.back().second != shown) banner.emplace_back(f, shown);
    };
    AttractRun run("", TwoDemos, data.path(), setup);

    const auto start = run.firstSent("Call_GameStart");
    const auto caught = run.firstSent("Event_CatchBoss", start);
    ASSERT_GT(caught, start) << "the autopilot was never caught";
    const auto back = run.firstSent("Show_MenuWindow", caught);
    // About 2 s of unscaled time after the catch arrives, with time standing still meanwhile.
    EXPECT_NEAR(static_cast<double>(back - (caught + 1)), 120.0, 1.0);
    EXPECT_EQ(run.firstSent("Event_GameReset", caught), back);
    for (const char* id : {"Show_GameConitnueWindow", "Event_GameConitnue", "Show_GameOverWindow",
                           "Event_GameOver", "Event_Result_Score"})
        EXPECT_TRUE(run.sent(id).empty()) << id;
    EXPECT_TRUE(run.of("vibrate").empty());
    EXPECT_EQ(run.probeAt(caught + 60)["timescale"], 0.0);

    // The menu after the demo is the menu before it: time, fuel, score, police and the car in its place
    // (the car root drives on behind the menu, so only its height differs).
    const auto before = run.probeAt(run.firstSent("Show_MenuWindow") + 60);
    const auto after = run.probeAt(back + 60);
    for (const char* field : {"timescale", "fuel", "score", "police"})
        EXPECT_EQ(after[field], before[field]) << field;
    for (const char* field : {"x", "shift", "rot"})
        EXPECT_EQ(after["car"][field], before["car"][field]) << "car " << field;

    // The banner shows from the demo's start to its end, and the next demo comes after the idle time.
    ASSERT_GE(banner.size(), 3u);
    EXPECT_FALSE(banner[0].second);
    EXPECT_EQ(banner[1], std::make_pair(start, true));
    EXPECT_EQ(banner[2], std::make_pair(back, false));
    EXPECT_EQ(run.firstSent("Call_GameStart", back), back + 1 + IdleFrames);
}

TEST(AttractMode, StoresAndSendsNothingOnThePlayersBehalf) {
    TempFolder data;
    // The first demo ends with its catch (the application pause meanwhile is no input), the second with a
    // tap.
    AttractRun run("on Event_CatchBoss +0 pause\n+1 resume\non Call_GameStart +200 tap 360 640\n", TwoDemos,
                   data.path(), withAttract());
    ASSERT_GE(run.sent("Call_GameStart").size(), 2u);
    const auto firstDemo = run.firstSent("Call_GameStart");

    EXPECT_TRUE(run.of("pref").empty());
    EXPECT_TRUE(run.of("event").empty());
    EXPECT_TRUE(run.of("vibrate").empty());
    EXPECT_TRUE(run.of("url").empty());
    EXPECT_TRUE(run.of("share").empty());
    // Only the start-up's screens, before the first demo: the menu it returns to reports nothing either.
    for (const auto& screen : run.of("screen"))
        EXPECT_LT(screen["f"].get<std::int64_t>(), firstDemo) << screen.dump();
    for (const char* id : {"Request_Net_SumitScore", "Request_Login_For_Rank", "Response_Net_SubmitScore"})
        EXPECT_TRUE(run.sent(id).empty()) << id;
    EXPECT_EQ(run.sent("Request_Net_Login").size(), 1u) << "only the first menu signs in";

    PreferenceStore stored(data.path());
    for (const char* key : {"HighScore", "TutorialPlay", "Op_Vibration"})
        EXPECT_EQ(stored.GetInt(key, -7), -7) << key;
}

TEST(AttractMode, ASubmitOrAnAnalyticsHitDuringTheDemoGoesNowhere) {
    // The same requests at the menu (no demo) go through: the control case that shows what is stopped.
    for (const bool inDemo : {true, false}) {
        TempFolder data;
        AttractRunSetup setup = withAttract();
        std::int64_t injected = -1;
        setup.onFrame = [&](Scene& scene, std::int64_t f) {
            if (injected >= 0) return;
            auto* mode = scene.findComponent<AttractMode>();
            const bool menuIdle = mode && mode->IdleTime() > 1.0;
            if (inDemo ? !(mode && mode->CurrentPhase() == AttractMode::Phase::Playing) : !menuIdle) return;
            injected = f;
            MessageManager::Instance()->Send(MessageID::Request_Net_SumitScore, nullptr, 999);
            GameAnalytics::Instance()->SendEvent(GameAnalytics::Name::Play,
                                                 GameAnalytics::Parameter::Play_Over_Share, "");
        };
        AttractRun run("", 900, data.path(), setup);
        ASSERT_GE(injected, 0);
        const bool through = !inDemo;
        EXPECT_EQ(run.firstSent("Response_Net_SubmitScore") >= 0, through) << (inDemo ? "demo" : "menu");
        EXPECT_EQ(!run.of("event").empty(), through) << (inDemo ? "demo" : "menu");
        EXPECT_EQ(PreferenceStore(data.path()).GetInt("HighScore", 0), through ? 999 : 0);
    }
}

TEST(AttractMode, ANormalRunAfterADemoPlaysAndStoresItsBestAsBefore) {
    TempFolder data;
    AttractRun run("on Hide_MenuWindow +120 tap 360 640\n"
                   "on Show_MenuWindow +60 click menu.start\n"
                   "on Show_GameTutorial +30 click tutorial.left\n"
                   "+30 click tutorial.right\n"
                   "on Show_GameConitnueWindow +30 click continue.giveup\n"
                   "on Show_GameOverWindow +120 quit\n",
                   8000, data.path(), withAttract());
    ASSERT_TRUE(run.scene().quitRequested() || !run.sent("Show_GameOverWindow").empty());
    // The demo left the tutorial unplayed, so the player's first start shows it and stores that it did.
    EXPECT_EQ(run.sent("Show_GameTutorial").size(), 1u);
    const auto scores = run.sent("Request_Net_SumitScore");
    ASSERT_EQ(scores.size(), 1u);
    int submitted = -1;
    for (const auto& line : run.of("msg"))
        if (line["id"] == "Request_Net_SumitScore") submitted = line["v"].get<int>();
    EXPECT_GT(submitted, 0);
    std::vector<std::pair<std::string, int>> prefs;
    for (const auto& line : run.of("pref"))
        prefs.emplace_back(line["key"].get<std::string>(), line["v"].get<int>());
    EXPECT_EQ(prefs,
              (std::vector<std::pair<std::string, int>>{{"TutorialPlay", 1}, {"HighScore", submitted}}));
    EXPECT_EQ(PreferenceStore(data.path()).GetInt("HighScore", 0), submitted);
    // The run reports as ever: its screens and the continue window's give-up.
    std::vector<std::string> screens;
    for (const auto& line : run.of("screen"))
        screens.push_back(line["name"].get<std::string>());
    EXPECT_EQ(screens, (std::vector<std::string>{"Logo", "Menu", "GamePlay", "GameContinue", "GameOver"}));
    EXPECT_FALSE(run.of("event").empty());
}

TEST(AttractMode, TheHeadlessRunnerPlaysNoDemoWithoutTheOptionOrWithZero) {
    for (const std::optional<double> attract : {std::optional<double>{}, std::optional<double>{0.0}}) {
        TempFolder data;
        AttractRunSetup setup;
        setup.attract = attract;
        AttractRun run("", 2400, data.path(), setup);
        EXPECT_FALSE(run.firstSent("Show_MenuWindow") < 0);
        EXPECT_TRUE(run.sent("Call_GameStart").empty());
        EXPECT_TRUE(run.sent("Hide_MenuWindow").empty());
    }
}

TEST(AttractMode, TheApplicationGoingToTheBackgroundLeavesTheDemoPlaying) {
    TempFolder data;
    AttractRun run("on Hide_MenuWindow +60 pause\n+30 resume\n", 1700, data.path(), withAttract());
    const auto start = run.firstSent("Call_GameStart");
    EXPECT_TRUE(run.sent("Show_GamePuaseWindow").empty());
    // The demo ends only with its catch.
    const auto caught = run.firstSent("Event_CatchBoss", start);
    ASSERT_GT(caught, start);
    EXPECT_GT(run.firstSent("Event_GameReset", start), caught);
}

} // namespace
} // namespace kd::test
