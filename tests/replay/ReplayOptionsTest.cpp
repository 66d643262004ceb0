// The replay options: parsing, what they exclude, and a replay refusing options and road groups that
// differ from those it was recorded with.
#include "app/kestrin-dash/Options.h"
#include "replay/ReplaySupport.h"

#include <gtest/gtest.h>

namespace {

using kd::app::Options;
using kd::app::parseOptions;
using kd::app::ReplayError;
using kd::app::UsageError;
using kd::test::TempFolder;

TEST(ReplayOptions, ParseRecordReplayAndRenderRate) {
    // The rate is given together with --headless because it is refused without it, as one of the
    // bad cases shows.
    const Options o =
        parseOptions({"--headless", "--record", "a.replay", "--render-rate", "144", "--frames", "3"});
    EXPECT_EQ(o.record, "a.replay");
    EXPECT_EQ(o.renderRate, 144.0);
    EXPECT_EQ(parseOptions({"--replay", "b.replay"}).replay, "b.replay");

    struct Bad {
        std::vector<std::string> args;
        const char* names;
    };
    // These cover a missing value, an empty one, a rate of zero, a rate that is no number, a rate
    // without --headless, and a replay combined with a script. The message must name the option at
    // fault.
    const Bad bad[] = {
        {{"--record"}, "--record"},
        {{"--replay", ""}, "--replay"},
        {{"--headless", "--render-rate", "0"}, "--render-rate"},
        {{"--headless", "--render-rate", "fast"}, "--render-rate"},
        {{"--render-rate", "60"}, "--render-rate"},
        {{"--replay", "a", "--script", "b"}, "--replay"},
    };
    for (const auto& b : bad) {
        try {
            parseOptions(b.args);
            ADD_FAILURE() << b.args[0] << " accepted";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(b.names), std::string::npos) << e.what();
        }
    }
    EXPECT_NE(kd::app::usageText().find("--replay FILE"), std::string::npos);
    EXPECT_NE(kd::app::usageText().find("--render-rate"), std::string::npos);
}

// GoogleTest builds a new fixture for each test, so each one makes its own 30-frame recording in
// its own folder and cannot disturb another's.
class RecordedRun : public ::testing::Test {
protected:
    void SetUp() override {
        Options options;
        // Apart from the length and the two paths, the run keeps the default options. The tests
        // compare their changed options with those defaults.
        options.frames = 30;
        options.record = folder.file("short.replay");
        options.dataDir = folder.file("data");
        kd::test::runGame(options);
    }
    Options replayOptions() const {
        Options o;
        o.headless = true;
        o.replay = folder.file("short.replay");
        return o;
    }
    TempFolder folder;
};

TEST_F(RecordedRun, RefusesOptionsThatDifferFromTheRecording) {
    struct Case {
        const char* option;
        std::function<void(Options&)> set;
    };
    // Each case changes one option to a value other than the recorded one, so the error can be
    // traced to that option by name.
    const Case cases[] = {
        {"--seed", [](Options& o) { o.seed = 99; }},
        {"--screen",
         [](Options& o) {
             o.screen = std::pair<int, int>{360, 640};
         }},
        {"--time-step", [](Options& o) { o.timeStep = 0.02; }},
        {"--language", [](Options& o) { o.language = "German"; }},
        {"--player", [](Options& o) { o.player = "someone else"; }},
        {"--safe-area",
         [](Options& o) {
             o.safeArea = kd::SafeArea{10, 0, 10, 0};
         }},
    };
    for (const auto& c : cases) {
        Options o = replayOptions();
        c.set(o);
        std::ostringstream out;
        try {
            // The refusal must come from the constructor, before a single step has run.
            kd::app::Session session(o, kd::app::gameSceneHooks(), out);
            ADD_FAILURE() << c.option << " accepted";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.option), std::string::npos) << e.what();
        }
    }
    // The values it was recorded with are fine.
    Options same = replayOptions();
    // SetUp gives no seed, so this matches only while the default seed is 1. It shows that naming
    // an option in a replay is allowed as long as the value agrees.
    same.seed = 1;
    std::ostringstream out;
    EXPECT_NO_THROW(kd::app::Session(same, kd::app::gameSceneHooks(), out));
}

// Insets move the controls: a run recorded with them keeps them in its header, and its replay presses the
// same controls at the same recorded pixels (without them the pause tap would miss the button).
TEST(ReplayOptions, ARunWithSafeAreaInsetsReplaysTheSame) {
    TempFolder folder;
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before the game opens it.
    std::ofstream(folder.file("pause.script"))
        << "on Show_MenuWindow +30 click menu.start\n+120 click tutorial.left\n"
           "+30 click tutorial.right\n+60 click hud.pause\n"
           "on Show_GamePuaseWindow +30 click pause.continue\n+60 quit\n";
    Options o;
    o.seed = 5;
    o.frames = 2000;
    o.screen = std::pair<int, int>{1170, 2532};
    o.safeArea = kd::SafeArea{141, 0, 102, 0};
    o.script = folder.file("pause.script");
    o.dataDir = folder.file("data");
    o.record = folder.file("insets.replay");
    const auto recorded = kd::test::runGame(o);
    EXPECT_EQ(recorded.recording.safeArea, (kd::SafeArea{141, 0, 102, 0}));
    // Counts the trace lines that mention the pause window, quotes included, so a longer name
    // containing it does not match.
    const auto paused = [](const std::vector<std::string>& trace) {
        int n = 0;
        for (const auto& line : trace)
            n += line.find("\"Show_GamePuaseWindow\"") != std::string::npos ? 1 : 0;
        return n;
    };
    // Without this check the traces could agree although the pause tap missed in both runs. One
    // line shows that the recorded tap hit its button.
    ASSERT_EQ(paused(recorded.trace), 1);
    // Seed, screen, insets and script are left out on purpose, so the replay file has to supply
    // what the run needs.
    Options r;
    r.replay = folder.file("insets.replay");
    r.record = folder.file("again.replay");
    const auto replayed = kd::test::runGame(r);
    EXPECT_EQ(replayed.trace, recorded.trace);
}

TEST_F(RecordedRun, RefusesOtherRoadGroups) {
    // The recording was made with the shipped groups, so this valid file differs from them in
    // content.
    std::ofstream(folder.file("groups.json"))
        << R"({"groups": [{"name": "one", "objects": [{"type": "jewel", "lane": 1, "y": 3}]}]})";
    Options o = replayOptions();
    o.roadGroups = folder.file("groups.json");
    std::ostringstream out;
    try {
        kd::app::Session session(o, kd::app::gameSceneHooks(), out);
        FAIL() << "other road groups accepted";
    } catch (const ReplayError& e) {
        // Differing groups raise ReplayError, where differing options raise UsageError, and the
        // message names the replay as well as the groups.
        EXPECT_NE(std::string(e.what()).find("road groups"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("short.replay"), std::string::npos) << e.what();
    }
}

TEST(ReplayOptions, RecordsAndReplaysARunOnItsOwnRoadGroups) {
    TempFolder folder;
    std::ofstream(folder.file("groups.json"))
        << R"({"groups": [{"name": "one", "objects": [{"type": "jewel", "lane": 1, "y": 3}]}]})";
    Options options;
    options.script = kd::test::replayScript("catch-continue");
    options.frames = 6000;
    options.roadGroups = folder.file("groups.json");
    options.record = folder.file("groups.replay");
    options.dataDir = folder.file("data");
    const auto recorded = kd::test::runGame(options);
    // If the replay did not hold the path of the groups, the second run could not find them and
    // the rest of the test would prove nothing.
    ASSERT_TRUE(recorded.recording.roadGroupsFile);

    Options replay;
    replay.replay = folder.file("groups.replay"); // finds the groups file through the replay
    const auto replayed = kd::test::runGame(replay);
    EXPECT_TRUE(replayed.trace == recorded.trace)
        << kd::test::firstDifference(recorded.trace, replayed.trace);

    // Changed groups under the same name are noticed.
    std::ofstream(folder.file("groups.json"))
        << R"({"groups": [{"name": "one", "objects": [{"type": "fuel", "lane": 2, "y": 3}]}]})";
    // The path still matches but the content does not: the object is now fuel in lane 2 instead of
    // a jewel in lane 1. The digest kept in the replay reveals it, so a recording is usable only
    // while its groups file stays unchanged.
    EXPECT_THROW(kd::test::runGame(replay), ReplayError);
}

} // namespace
