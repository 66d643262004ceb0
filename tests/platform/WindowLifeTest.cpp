// Window life in the real game: losing focus during a run opens the pause window through the application
// pause callback (not on the menu), the controller's start and face buttons press the pause and turbo
// controls, and a window run leaves its replay in the data folder, which replays headless to its trace.
#include "engine/input/Gamepad.h"
#include "replay/ReplaySupport.h"
#include "support/ScriptedSession.h"
#include "support/StepUntil.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using kd::InputEvent;
using kd::test::TempFolder;
using Kind = InputEvent::Kind;

// A session of the real game stepped by the test, with a script that starts a run.
class RunningGame : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(folder.file("start.script")) << "on Show_MenuWindow +60 click menu.start\n"
                                                      "on Show_GameTutorial +30 click tutorial.left\n"
                                                      "+30 click tutorial.right\n";
        kd::app::Options options;
        options.headless = true;
        options.frames = 100000;
        options.trace = "-";
        options.offline = true;
        options.script = folder.file("start.script");
        options.dataDir = folder.file("data");
        SharedServices::BeginApplication();
        session = std::make_unique<kd::app::Session>(options, kd::app::gameSceneHooks(), out);
    }
    void TearDown() override { kd::test::endSession(session); }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            session->stepFrame(1.0 / 60.0);
    }
    /// Steps until `id` has been sent, at most `limit` frames; the frames stepped, or nothing when it never
    /// was.
    std::optional<int> stepUntil(const std::string& id, int limit = 2000) {
        return kd::test::stepUntil([&] { step(); }, [&] { return sent(id) > 0; }, limit);
    }
    int sent(const std::string& id) const {
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return kd::test::messageCount(lines, id);
    }
    TempFolder folder;
    std::ostringstream out;
    std::unique_ptr<kd::app::Session> session;
};

TEST_F(RunningGame, FocusLossOnTheMenuDoesNotPauseButDuringARunItDoes) {
    ASSERT_TRUE(stepUntil("Show_MenuWindow"));
    session->queueInput(InputEvent::of(Kind::Pause));
    step(2);
    session->queueInput(InputEvent::of(Kind::Resume));
    step(2);
    EXPECT_EQ(sent("Show_GamePuaseWindow"), 0) << "the menu is no run";

    ASSERT_TRUE(stepUntil("Call_GameStart"));
    step(30);
    session->queueInput(InputEvent::of(Kind::Pause));
    step();
    EXPECT_EQ(sent("Show_GamePuaseWindow"), 1) << "losing focus during a run opens the pause window";
    // The pause is recorded where it entered the frame.
    const auto events = session->recording().events;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().event.kind, Kind::Pause);
    EXPECT_EQ(events.back().frame, session->scene().clock().frame());
}

TEST_F(RunningGame, AControllerPressOnAWindowStillPoppingInReachesNothingUntilItCan) {
    // The menu pops in from nothing: the controller's start button, pressed every frame from the moment the
    // menu is asked for, must reach nothing (and end nothing) until the play button has a size, then press
    // it.
    ASSERT_TRUE(stepUntil("Show_MenuWindow"));
    const std::size_t before = session->recordedEvents();
    int frames = 0;
    for (; frames < 40 && sent("Hide_MenuWindow") == 0; ++frames) {
        session->queueInput(InputEvent::controlDown({"menu.start"}));
        ASSERT_NO_THROW(step()) << "frame " << frames << " after the menu was asked for";
        session->queueInput(InputEvent::of(Kind::ControlUp));
        ASSERT_NO_THROW(step());
    }
    EXPECT_GT(frames, 1) << "the first presses came while the menu was still popping in";
    EXPECT_EQ(sent("Hide_MenuWindow"), 1) << "a press lands once the button can be pressed";
    EXPECT_EQ(session->recordedEvents(), before + 2) << "only the press that landed is recorded";
}

TEST_F(RunningGame, StartPausesAndContinuesAndTheFaceButtonOnlyPressesAShownTurbo) {
    ASSERT_TRUE(stepUntil("Call_GameStart"));
    step(30);
    const kd::GamepadBindings pad;
    auto press = [&](const std::vector<std::string>& controls) {
        session->queueInput(InputEvent::controlDown(controls));
        step();
        session->queueInput(InputEvent::of(Kind::ControlUp));
        step(20);
    };
    const std::size_t before = session->recordedEvents();
    press(pad.action); // the turbo button is hidden until the gauge is full
    EXPECT_EQ(session->recordedEvents(), before) << "a hidden control takes no press";
    EXPECT_EQ(sent("Event_Input_TurboButton"), 0);

    press(pad.start);
    EXPECT_EQ(sent("Show_GamePuaseWindow"), 1) << "start presses the pause button during a run";
    const auto events = session->recording().events;
    ASSERT_GE(events.size(), before + 2);
    EXPECT_EQ(events[before].event.kind, Kind::PointerDown) << "recorded as the press it became";
    EXPECT_EQ(events[before + 1].event.kind, Kind::PointerUp);
    EXPECT_EQ(events[before + 1].event.at, events[before].event.at);

    press(pad.start);
    EXPECT_EQ(sent("Hide_GamePuaseWindow"), 1) << "start in the pause window continues";
}

TEST(WindowRun, LeavesItsReplayInTheDataFolderAndItReplaysHeadless) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    TempFolder folder;
    kd::app::Options options;
    options.frames = 120; // past the logo's first screen and the game's set-up message
    options.seed = 5;
    options.trace = "-";
    options.offline = true;
    options.dataDir = folder.file("data");
    std::ostringstream out;
    SharedServices::BeginApplication();
    {
        kd::app::Session session(options, kd::app::gameSceneHooks(), out);
        ASSERT_EQ(session.runWindow(), 0);
        EXPECT_GT(session.drawnFrames(), 0);
    }
    GameInfoManager::Instance->Attach(nullptr);
    const std::string lastRun = folder.file("data") + "/" + kd::app::kLastRunReplay;
    ASSERT_TRUE(std::filesystem::exists(lastRun));
    const auto replay = kd::app::loadReplay(lastRun);
    EXPECT_EQ(replay.seed, 5u);
    EXPECT_EQ(replay.frames, 120);
    EXPECT_EQ(replay.timeStep, 1.0 / 60.0) << "the window always steps 1/60 s";

    // The window may open a sound device where headless runs never do; what the device said is the
    // only difference allowed.
    auto withoutAudioDevice = [](std::vector<std::string> lines) {
        std::erase_if(lines,
                      [](const std::string& l) { return l.find("\"text\":\"audio:") != std::string::npos; });
        return lines;
    };
    std::vector<std::string> windowTrace;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        windowTrace.push_back(line);
    windowTrace = withoutAudioDevice(windowTrace);
    kd::app::Options again;
    again.replay = lastRun;
    const auto replayed = withoutAudioDevice(kd::test::runGame(again).trace);
    EXPECT_GE(kd::test::messageCount(replayed, "Event_Game_Init"), 1);
    EXPECT_TRUE(replayed == windowTrace) << kd::test::firstDifference(windowTrace, replayed);
}

} // namespace
