// A session whose scene is built a part at a time (the browser's start, one part a task) runs exactly as one
// built whole, and refuses to run before its last part.
#include "app/kestrin-dash/GameSceneHooks.h"
#include "support/ScriptedSession.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace kd::app {
namespace {

// The trace of 900 frames (the logo, the menu, the start of a run) with a probe every 10 frames.
std::string traceOf(SceneBuild build, int* parts) {
    test::TempFolder data;
    Options options = test::offlineRunOptions(900, data.path());
    options.probeEvery = 10;
    std::ostringstream out;
    auto session = std::make_unique<Session>(options, gameSceneHooks(), out, build);
    if (build == SceneBuild::InParts) {
        EXPECT_FALSE(session->built());
        EXPECT_THROW(session->runHeadless(), std::logic_error) << "nothing runs on half a scene";
        *parts = 1;
        while (session->buildNextPart())
            ++*parts;
        EXPECT_TRUE(session->built());
        EXPECT_FALSE(session->buildNextPart()) << "a built session stays as it is";
    }
    test::playScript(*session, "on Show_MenuWindow +60 click menu.start\n+90 key left\n", 900,
                     options.timeStep);
    session.reset();
    test::endApplication();
    return out.str();
}

TEST(SceneInParts, ASceneBuiltInPartsRunsFrameForFrameAsOneBuiltWhole) {
    int parts = 0;
    const std::string whole = traceOf(SceneBuild::Whole, nullptr);
    const std::string inParts = traceOf(SceneBuild::InParts, &parts);
    EXPECT_GE(parts, 10) << "the scene's builders are the parts";
    ASSERT_GT(whole.size(), 1000u);
    EXPECT_NE(whole.find("\"probe\""), std::string::npos);
    EXPECT_NE(whole.find("Hide_MenuWindow"), std::string::npos) << "the run was started from the menu";
    EXPECT_EQ(inParts, whole);
}

} // namespace
} // namespace kd::app
