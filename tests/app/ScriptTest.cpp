// The input script: every form of condition and command, and precise errors for bad lines.
#include "app/kestrin-dash/Script.h"
#include "app/kestrin-dash/ScriptPlayer.h"

#include <gtest/gtest.h>

namespace {

using kd::app::parseScript;
using kd::app::ScriptError;
using kd::app::ScriptStep;

TEST(ScriptParseTest, ReadsEveryConditionAndCommand) {
    const auto steps = parseScript(R"(# comment

at 5 click menu.start
+0 down lane.2
+3 up lane.2
on Show_MenuWindow +2 tap 100 200
at 90 key escape
+1 pause
+1 resume
+1 answer 1
+1 screenshot out.png
+1 quit
)",
                                   "s.txt");
    ASSERT_EQ(steps.size(), 10u);
    EXPECT_EQ(steps[0].condition, ScriptStep::Condition::AtFrame);
    EXPECT_EQ(steps[0].frames, 5);
    EXPECT_EQ(steps[0].command, ScriptStep::Command::Click);
    EXPECT_EQ(steps[0].argument, "menu.start");
    EXPECT_EQ(steps[0].line, 3);
    EXPECT_EQ(steps[2].condition, ScriptStep::Condition::AfterPrevious);
    EXPECT_EQ(steps[2].frames, 3);
    EXPECT_EQ(steps[3].condition, ScriptStep::Condition::OnMessage);
    EXPECT_EQ(steps[3].message, "Show_MenuWindow");
    EXPECT_EQ(steps[3].x, 100);
    EXPECT_EQ(steps[3].y, 200);
    EXPECT_EQ(steps[4].argument, "escape");
    EXPECT_EQ(steps[7].answer, 1);
    EXPECT_EQ(steps[8].argument, "out.png");
    EXPECT_EQ(steps[9].command, ScriptStep::Command::Quit);
}

TEST(ScriptParseTest, RefusesBadLinesNamingFileAndLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"at x click a", "s.txt:1: 'at' needs a frame number"},
        {"at -1 quit", "s.txt:1: 'at' needs a frame number"},
        {"+ quit", "s.txt:1: '+' is not +N"},
        {"on Event_GameContinue +1 quit", "s.txt:1: unknown message 'Event_GameContinue'"},
        {"on Call_GameStart quit", "s.txt:1: 'on Call_GameStart' needs +N"},
        {"at 1", "s.txt:1: missing command"},
        {"at 1 jump", "s.txt:1: unknown command 'jump'"},
        {"at 1 key space", "s.txt:1: unknown key 'space'"},
        {"at 1 click", "s.txt:1: 'click' takes 1 argument"},
        {"at 1 tap 1", "s.txt:1: 'tap' takes 2 arguments"},
        {"at 1 tap 1 y", "s.txt:1: 'tap' needs two whole pixel numbers"},
        {"at 1 tap 4294967396 5", "s.txt:1: 'tap' needs two whole pixel numbers within"},
        {"at 1 tap 5 -2000000", "s.txt:1: 'tap' needs two whole pixel numbers within"},
        {"at 1 quit now", "s.txt:1: 'quit' takes 0 arguments"},
        {"\n\nwhenever quit", "s.txt:3: a step starts with"},
    };
    for (const auto& [text, expected] : cases) {
        try {
            parseScript(text, "s.txt");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(kd::app::loadScript("/nonexistent/script.txt"), ScriptError);
}

// Records what the player asks for, frame by frame.
struct RecordingTarget : kd::app::ScriptTarget {
    std::vector<std::string> calls;
    std::int64_t frame = 0;
    void note(const std::string& s) { calls.push_back(std::to_string(frame) + " " + s); }
    void pointerDownOnControl(const std::string& c) override { note("down " + c); }
    void pointerUpOnControl(const std::string& c) override { note("up " + c); }
    void pointerDownAt(int x, int y) override {
        note("tapdown " + std::to_string(x) + "," + std::to_string(y));
    }
    void pointerUpAt(int, int) override { note("tapup"); }
    void keyDown(const std::string& k) override { note("keydown " + k); }
    void keyUp(const std::string& k) override { note("keyup " + k); }
    void applicationPause(bool p) override { note(p ? "pause" : "resume"); }
    void answerAlert(int i) override { note("answer " + std::to_string(i)); }
    void screenshot(const std::string& p) override { note("shot " + p); }
    void quit() override { note("quit"); }
};

TEST(ScriptPlayerTest, StepsWaitForTheirConditionsAndClicksReleaseNextFrame) {
    kd::app::ScriptPlayer player(
        parseScript("at 2 click menu.start\n+0 key left\non Call_GameStart +1 answer 0\n+2 quit\n", "s"),
        "s");
    RecordingTarget target;
    for (target.frame = 0; target.frame < 10; ++target.frame) {
        player.runFrame(target.frame, target);
        if (target.frame == 4) player.observe({{"f", 4}, {"k", "msg"}, {"id", "Call_GameStart"}});
    }
    EXPECT_EQ(target.calls,
              (std::vector<std::string>{"2 down menu.start", "2 keydown left", "3 up menu.start",
                                        "3 keyup left", "5 answer 0", "7 quit"}));
    EXPECT_TRUE(player.finished());
}

TEST(ScriptPlayerTest, MessagesBeforeThePreviousStepDoNotCount) {
    kd::app::ScriptPlayer player(parseScript("at 3 pause\non Event_CatchBoss +0 resume\n", "s"), "s");
    RecordingTarget target;
    for (target.frame = 0; target.frame < 8; ++target.frame) {
        if (target.frame == 1) player.observe({{"f", 1}, {"k", "msg"}, {"id", "Event_CatchBoss"}});
        player.runFrame(target.frame, target);
        if (target.frame == 5) player.observe({{"f", 5}, {"k", "msg"}, {"id", "Event_CatchBoss"}});
    }
    EXPECT_EQ(target.calls, (std::vector<std::string>{"3 pause", "6 resume"}));
}

TEST(ScriptPlayerTest, AMessageTheCommandSendsAtOnceCountsForTheNextStep) {
    // Answering the quit alert "No" brings the menu back within the answer itself.
    struct AnsweringTarget : RecordingTarget {
        kd::app::ScriptPlayer* player = nullptr;
        void answerAlert(int i) override {
            RecordingTarget::answerAlert(i);
            player->observe({{"f", frame}, {"k", "msg"}, {"id", "Show_MenuWindow"}});
        }
    };
    kd::app::ScriptPlayer player(parseScript("at 2 answer 0\non Show_MenuWindow +3 quit\n", "s"), "s");
    AnsweringTarget target;
    target.player = &player;
    for (target.frame = 0; target.frame < 10; ++target.frame)
        player.runFrame(target.frame, target);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"2 answer 0", "5 quit"}));
}

} // namespace
