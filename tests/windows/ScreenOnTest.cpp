// The screen is kept on while a run is played (the continue offer included) and allowed to sleep in the
// menu, the settings, the pause and game-over windows and during the attract mode's demo.
#include "tests/windows/WindowsRun.h"

#include "engine/scene/Scene.h"
#include "engine/services/Platform.h"
#include "game/run/DemoState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kd::test {
namespace {

TEST(ScreenOn, OnDuringARunAndItsContinueOfferOffInThePauseGameOverAndMenu) {
    RunSetup setup;
    setup.tutorialSeen = true;
    std::vector<std::pair<bool, std::string>> changes;
    bool last = false;
    setup.onFrame = [&](Scene& scene, std::int64_t frame) {
        const bool on = scene.system<Platform>()->screenKeptOn();
        // The trace numbers the frame a message arrived in one lower than the clock after that step, and the
        // screen follows on the next frame.
        if (on != last) changes.emplace_back(on, std::to_string(frame - 2));
        last = on;
    };
    WindowsRun run("on Show_MenuWindow +30 click menu.start\n+120 click hud.pause\n"
                   "on Show_GamePuaseWindow +40 click pause.continue\n"
                   "on Show_GameConitnueWindow +60 click continue.giveup\n"
                   "on Response_Net_SubmitScore +200 click gameover.restart\n+100 quit\n",
                   5000, setup);
    ASSERT_TRUE(run.quit()) << run.text();
    // The frames on which each window message arrived, to tell which one each change follows.
    const auto firstFrame = [&](const char* id) {
        const auto lines = run.messages(id);
        return lines.empty() ? -1 : lines.front()["f"].get<int>();
    };
    const int start = firstFrame("Call_GameStart");
    const int pause = firstFrame("Show_GamePuaseWindow");
    const int resume = firstFrame("Hide_GamePuaseWindow");
    const int offer = firstFrame("Show_GameConitnueWindow");
    const int over = firstFrame("Show_GameOverWindow");
    ASSERT_GT(start, 0);
    ASSERT_GT(pause, start);
    ASSERT_GT(resume, pause);
    ASSERT_GT(offer, resume);
    ASSERT_GT(over, offer);
    // The restart plays a second run: on again once its start arrives. The continue offer keeps it on.
    const auto starts = run.messages("Call_GameStart");
    ASSERT_EQ(starts.size(), 2u);
    const std::vector<std::pair<bool, std::string>> want = {
        {true, std::to_string(start)},
        {false, std::to_string(pause)},
        {true, std::to_string(resume)},
        {false, std::to_string(over)},
        {true, std::to_string(starts[1]["f"].get<int>())}};
    EXPECT_EQ(changes, want);
}

TEST(ScreenOn, TheAttractModesDemoNeverKeepsTheScreenOn) {
    RunSetup setup;
    setup.tutorialSeen = true;
    setup.attractSeconds = 2.0f;
    int onFrames = 0, demoFrames = 0;
    setup.onFrame = [&](Scene& scene, std::int64_t) {
        onFrames += scene.system<Platform>()->screenKeptOn() ? 1 : 0;
        demoFrames += IsDemoPlaying(scene) ? 1 : 0;
    };
    WindowsRun run("", 3000, setup);
    EXPECT_GT(demoFrames, 600) << "a demo played";
    EXPECT_EQ(onFrames, 0);
}

} // namespace
} // namespace kd::test

namespace kd::test {
namespace {

// Only the menu and the settings say that what moves is scenery (the car cruising behind them); the logo,
// a run, its windows and the attract mode's demo do not.
TEST(QuietScreen, OnlyTheMenuAndTheSettingsAreQuiet) {
    RunSetup setup;
    setup.tutorialSeen = true;
    setup.attractSeconds = 8.0f;
    struct Seen {
        int logo = 0, menu = 0, settings = 0, run = 0, demo = 0;
    } quiet, all;
    bool runStarted = false;
    setup.onFrame = [&](Scene& scene, std::int64_t) {
        const bool q = scene.system<Platform>()->quietScreen();
        // The run at the end starts while the menu still fades out: that fade is no longer the menu.
        runStarted = runStarted || scene.system<Platform>()->screenKeptOn();
        const auto shown = [&](const char* name) {
            const GameObject* o = scene.find(name, true);
            return o && o->activeInHierarchy();
        };
        int Seen::*where = nullptr;
        if (IsDemoPlaying(scene))
            where = &Seen::demo;
        else if (shown("SettingWindow"))
            where = &Seen::settings;
        else if (shown("MenuWindow") && !runStarted)
            where = &Seen::menu;
        else if (shown("LogoCanvas"))
            where = &Seen::logo;
        else if (shown("GameWindow"))
            where = &Seen::run;
        if (!where) return;
        ++(all.*where);
        if (q) ++(quiet.*where);
    };
    // The menu idles into a demo, a tap ends it, then the settings, then a run.
    WindowsRun run("on Show_MenuWindow +900 tap 360 900\non Show_MenuWindow +60 click menu.setting\n"
                   "+200 click setting.close\non Show_MenuWindow +60 click menu.start\n+300 quit\n",
                   4000, setup);
    ASSERT_GT(all.demo, 100) << run.text();
    ASSERT_GT(all.settings, 100);
    ASSERT_GT(all.run, 200);
    ASSERT_GT(all.logo, 100);
    EXPECT_EQ(quiet.logo, 0);
    EXPECT_EQ(quiet.run, 0);
    EXPECT_EQ(quiet.demo, 0);
    // Each window is quiet from the frame after its message arrives (a frame or two after it shows).
    EXPECT_GE(quiet.menu, all.menu - 4);
    EXPECT_GE(quiet.settings, all.settings - 4);
}

} // namespace
} // namespace kd::test
