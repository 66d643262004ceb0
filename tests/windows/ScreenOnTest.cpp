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
        // The trace numbers the frame a message arrived in one lower than the clock after that step.
        if (on != last) changes.emplace_back(on, std::to_string(frame - 1));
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
    const std::vector<std::pair<bool, std::string>> want = {{true, std::to_string(start)},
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
