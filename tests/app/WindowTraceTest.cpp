// A window run's trace file is written line by line as the game plays, so that a tool following the file
// sees every line of a frame once the frame is done (not only when the game ends).
#include "app/kestrin-dash/GameSceneHooks.h"
#include "app/kestrin-dash/Session.h"
#include "game/core/MessageManager.h"
#include "game/online/GameAnalytics.h"
#include "game/run/GameInfoManager.h"
#include "support/ScriptedSession.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kd {
namespace {

TEST(WindowTrace, EveryLineIsInTheFileOnceItsFrameIsDone) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1); // the window run opens the sound device
    test::TempFolder folder("kd-window-trace");
    app::Options options;
    options.headless = false;
    options.seed = 5;
    options.trace = folder.file("trace.jsonl");
    options.dataDir = folder.file("data");
    SharedServices::BeginApplication();
    std::ostringstream unused;
    {
        app::Session session(options, app::gameSceneHooks(), unused);
        std::size_t emitted = 0;
        session.scene().trace().observe([&](const nlohmann::json&) { ++emitted; });
        // Past the logo to the menu: a few hundred lines, less than a stream buffer holds.
        for (int frame = 0; frame < 240; ++frame) {
            session.stepFrame(1.0 / 60.0);
            const std::string text = test::readAll(*options.trace);
            ASSERT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), emitted)
                << "frame " << frame;
            ASSERT_TRUE(text.empty() || text.back() == '\n') << "whole lines only, frame " << frame;
        }
        EXPECT_GT(emitted, 10u);
    }
    test::endApplication();
}

} // namespace
} // namespace kd
