// Drawing never changes the run: the scripted runs, drawn offscreen at 30, 60 and 144 frames a second of
// wall time while the simulation keeps its fixed 60 Hz step, give the trace of the run that draws nothing.
#include "replay/ReplaySupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kd::test::RunResult;
using kd::test::ScriptedRun;
using kd::test::TempFolder;

class RenderRate : public ::testing::TestWithParam<ScriptedRun> {};

TEST_P(RenderRate, TraceIsTheSameAtEveryRenderingRate) {
    const ScriptedRun& run = GetParam();
    // A small screen keeps the software drawing quick; the layout scales with it.
    auto optionsIn = [&](const TempFolder& folder) {
        auto options = kd::test::scriptedOptions(run, folder);
        options.screen = std::pair<int, int>{180, 320};
        return options;
    };
    TempFolder reference;
    const RunResult plain = kd::test::runGame(optionsIn(reference));
    ASSERT_TRUE(plain.recording.quit) << run.script << " did not reach its quit";
    EXPECT_EQ(plain.drawn, 0);

    for (double rate : {30.0, 60.0, 144.0}) {
        SCOPED_TRACE("drawn at " + std::to_string(static_cast<int>(rate)) + " fps");
        TempFolder folder;
        auto options = optionsIn(folder);
        options.renderRate = rate;
        const RunResult drawn = kd::test::runGame(options);
        EXPECT_TRUE(drawn.trace == plain.trace) << kd::test::firstDifference(plain.trace, drawn.trace);
        // Frames in the trace count simulation steps; the drawings follow the wall clock's rate.
        EXPECT_EQ(drawn.recording.frames, plain.recording.frames);
        const double expected = static_cast<double>(plain.recording.frames) * rate / 60.0;
        EXPECT_NEAR(static_cast<double>(drawn.drawn), expected, 3.0);
    }
}

INSTANTIATE_TEST_SUITE_P(ScriptedRuns, RenderRate, ::testing::ValuesIn(kd::test::scriptedRuns()),
                         [](const auto& testInfo) {
                             std::string name = testInfo.param.script;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

} // namespace
