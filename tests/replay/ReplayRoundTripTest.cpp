// Record-and-replay round trips of the real game: five scripted runs are recorded, replayed headless from
// their files, and the two traces compared line for line; a replay of a replay records the same file.
#include "replay/ReplaySupport.h"

#include <gtest/gtest.h>

namespace {

using kd::test::RunResult;
using kd::test::ScriptedRun;
using kd::test::TempFolder;

class ReplayRoundTrip : public ::testing::TestWithParam<ScriptedRun> {};

TEST_P(ReplayRoundTrip, ReplayGivesTheRecordedTraceLineForLine) {
    const ScriptedRun& run = GetParam();
    TempFolder folder;
    auto options = kd::test::scriptedOptions(run, folder);
    options.record = folder.file("run.replay");
    const RunResult recorded = kd::test::runGame(options);

    // The script played to its end: it quits well before the frame cap and did what it is there for.
    ASSERT_TRUE(recorded.recording.quit) << run.script << " did not reach its quit";
    ASSERT_LT(recorded.recording.frames, *options.frames);
    for (const auto& id : run.mustSend)
        EXPECT_GT(kd::test::messageCount(recorded.trace, id), 0) << run.script << " never sent " << id;
    ASSERT_FALSE(recorded.recording.events.empty());

    kd::app::Options replay;
    replay.replay = folder.file("run.replay");
    replay.record = folder.file("again.replay");
    replay.dataDir = folder.file("replay-data");
    const RunResult replayed = kd::test::runGame(replay);

    EXPECT_EQ(replayed.trace.size(), recorded.trace.size());
    EXPECT_TRUE(replayed.trace == recorded.trace)
        << kd::test::firstDifference(recorded.trace, replayed.trace);
    // Replaying records the very same inputs again, byte for byte.
    EXPECT_EQ(kd::app::formatReplay(replayed.recording), kd::app::formatReplay(recorded.recording));
    EXPECT_EQ(kd::app::loadReplay(folder.file("again.replay")).events.size(),
              recorded.recording.events.size());
    // A replay keeps its hands off the data folder it was given.
    EXPECT_FALSE(std::filesystem::exists(folder.file("replay-data") + "/prefs.dat"));
}

INSTANTIATE_TEST_SUITE_P(ScriptedRuns, ReplayRoundTrip, ::testing::ValuesIn(kd::test::scriptedRuns()),
                         [](const auto& testInfo) {
                             std::string name = testInfo.param.script;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(ReplayRecording, RecordsInputsWhereTheyEnterTheFrame) {
    // A click becomes the press and, a frame later, the release at the control's centre; a key its down and
    // up; the pause callback and the alert answer their own events: all on the frames the script ran them.
    TempFolder folder;
    std::ofstream(folder.file("s.script")) << "on Show_MenuWindow +60 key escape\n"
                                              "+5 answer 0\n"
                                              "+5 pause\n"
                                              "+1 resume\n"
                                              "+10 click menu.start\n"
                                              "+1 tap 10 20\n"
                                              "+5 quit\n";
    kd::app::Options options;
    options.script = folder.file("s.script");
    options.frames = 2000;
    options.dataDir = folder.file("data");
    const RunResult run = kd::test::runGame(options);
    std::vector<std::string> lines;
    std::int64_t first = -1;
    for (const auto& e : run.recording.events) {
        if (first < 0) first = e.frame;
        std::string line = kd::app::formatReplayEvent(e);
        lines.push_back(line.substr(line.find(' ') + 1)); // kind and arguments
    }
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "key-down escape");
    EXPECT_EQ(lines[1], "key-up escape");
    EXPECT_EQ(lines[2], "answer 0");
    EXPECT_EQ(lines[3], "pause");
    EXPECT_EQ(lines[4], "resume");
    EXPECT_EQ(lines[5].rfind("pointer-down ", 0), 0u);
    EXPECT_EQ(lines[6].substr(lines[6].find(' ')), lines[5].substr(lines[5].find(' ')))
        << "released where pressed";
    EXPECT_EQ(lines[7], "pointer-down 10 20");
    EXPECT_EQ(lines[8], "pointer-up 10 20");
    EXPECT_EQ(lines[9], "quit");
    const auto& e = run.recording.events;
    EXPECT_EQ(e[1].frame, e[0].frame + 1);
    EXPECT_EQ(e[2].frame, e[0].frame + 5);
    EXPECT_EQ(e[9].frame, e[7].frame + 5);
    EXPECT_EQ(run.recording.frames, e[9].frame + 1) << "the run stops after the frame of its quit";
}

TEST(ReplayRecording, TheRecordedStoredSettingsStartTheReplay) {
    // A run that starts with the tutorial already seen and a best score plays differently; its replay
    // must start from those settings, not from the replaying machine's.
    TempFolder folder;
    const ScriptedRun& run = kd::test::scriptedRuns()[0];
    auto options = kd::test::scriptedOptions(run, folder);
    options.record = folder.file("first.replay");
    kd::test::runGame(options); // leaves TutorialPlay 1 and a HighScore in the data folder
    options.record = folder.file("second.replay");
    const RunResult second = kd::test::runGame(options);
    EXPECT_EQ(second.recording.prefs.at("TutorialPlay"), 1);
    EXPECT_GT(second.recording.prefs.at("HighScore"), 0);

    kd::app::Options replay;
    replay.replay = folder.file("second.replay");
    const RunResult replayed = kd::test::runGame(replay);
    EXPECT_TRUE(replayed.trace == second.trace) << kd::test::firstDifference(second.trace, replayed.trace);
}

} // namespace
