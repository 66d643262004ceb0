// The sound of the real game scene, headless through the runner: menu music once the menu shows, a pop for
// the start button, run music when the run starts, a whoosh for a lane change; the same lines on every run.
#include "app/kestrin-dash/Script.h"
#include "app/kestrin-dash/ScriptPlayer.h"
#include "app/kestrin-dash/Session.h"
#include "engine/storage/PreferenceStore.h"
#include "game/core/MessageManager.h"
#include "game/online/GameAnalytics.h"
#include "game/run/GameInfoManager.h"
#include "game/scene/AudioBuilder.h"
#include "game/scene/GameScene.h"
#include "game/scene/GameSceneContext.h"
#include "support/ScriptedSession.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One headless run of the game with its sound, under `script`; returns every trace line.
std::vector<nlohmann::json> RunGame(const std::string& script, std::int64_t frames) {
    const kd::test::TempFolder folder("kd-audio-run");
    const std::filesystem::path& dataDir = folder.path();
    kd::PreferenceStore(dataDir).SetInt("TutorialPlay", 1); // a player who has started once: no tutorial

    kd::app::Options options = kd::test::offlineRunOptions(frames, dataDir);
    std::ostringstream out;
    {
        kd::app::Session session(options, kd::test::defaultGameSceneHooks(),
                                 out); // the scene builds its sound too
        kd::test::playScript(session, script, frames, options.timeStep);
    }
    kd::test::endApplication();

    return kd::test::parseTraceLines(out.str());
}

std::int64_t FirstMessageFrame(const std::vector<nlohmann::json>& lines, const std::string& id) {
    for (const auto& line : lines)
        if (line["k"] == "msg" && line["id"] == id) return line["f"].get<std::int64_t>();
    return -1;
}

TEST(GameAudioRunTest, MenuStartAndALaneChangeSoundInTheRealScene) {
    const std::string script = "on Show_MenuWindow +30 click menu.start\n"
                               "on Call_GameStart +60 key left\n"
                               "+30 quit\n";
    const std::vector<nlohmann::json> lines = RunGame(script, 900);
    std::vector<nlohmann::json> sounds;
    for (const auto& line : lines)
        if (line["k"] == "sound") sounds.push_back(line);

    const std::int64_t menu = FirstMessageFrame(lines, "Show_MenuWindow");
    const std::int64_t start = FirstMessageFrame(lines, "Call_GameStart");
    const std::int64_t lane = FirstMessageFrame(lines, "Event_Touch_RoadLine");
    ASSERT_GE(menu, 0);
    ASSERT_GE(start, 0);
    ASSERT_GE(lane, 0);
    std::vector<std::string> seen;
    for (const auto& s : sounds)
        seen.push_back(s["op"].get<std::string>() + " " + s["name"].get<std::string>());
    ASSERT_EQ(seen, (std::vector<std::string>{"music music_menu", "effect button", "music music_run",
                                              "effect lane_change"}));
    // Each sound is asked for on the frame its message is delivered, one frame after it was sent.
    EXPECT_EQ(sounds[0]["f"], menu + 1);
    EXPECT_EQ(sounds[1]["f"], menu + 30);
    EXPECT_EQ(sounds[2]["f"], start + 1);
    EXPECT_EQ(sounds[3]["f"], lane + 1);

    // Headless runs need no device and stay deterministic: a second run traces the same sound lines.
    std::vector<nlohmann::json> again;
    for (const auto& line : RunGame(script, 900))
        if (line["k"] == "sound") again.push_back(line);
    EXPECT_EQ(again, sounds);
}

} // namespace
