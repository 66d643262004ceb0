// Runs of the real game through the runner, in-process: each in a fresh data folder, its trace kept as
// lines, its recorded replay kept; and the scripted runs that the replay tests record.
#pragma once

#include "app/kestrin-dash/GameSceneHooks.h"
#include "app/kestrin-dash/Replay.h"
#include "app/kestrin-dash/Session.h"
#include "game/core/MessageManager.h"
#include "game/online/GameAnalytics.h"
#include "game/run/GameInfoManager.h"
#include "support/ScriptedSession.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kd::test {

/// What one run left behind.
struct RunResult {
    std::vector<std::string> trace; ///< the JSON lines, as written
    app::Replay recording;
    std::int64_t drawn = 0;
};

/// Runs `options` headless to its end with the real game scene; the trace goes to memory and the replay to
/// --record (or a file of its own).
inline RunResult runGame(app::Options options) {
    // The saved file is the whole replay (the session keeps only a short copy): record to one always.
    std::optional<TempFolder> scratch;
    if (!options.record) {
        scratch.emplace();
        options.record = scratch->file("run.replay");
    }
    options.headless = true;
    options.trace = "-";
    options.offline = true;
    SharedServices::BeginApplication();
    std::ostringstream out;
    RunResult result;
    {
        app::Session session(options, app::gameSceneHooks(), out);
        session.runHeadless();
        result.drawn = session.drawnFrames();
    }
    result.recording = app::loadReplay(*options.record);
    endApplication();
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        result.trace.push_back(line);
    return result;
}

/// The folder of the scripted runs.
inline std::string replayScript(const std::string& name) {
    return std::string(KD_SOURCE_DIR) + "/tests/replay/scripts/" + name + ".script";
}

/// One scripted run: its script, seed, and messages it must send to be the run it claims to be.
struct ScriptedRun {
    const char* script;
    std::uint64_t seed;
    std::vector<std::string> mustSend;
    std::optional<double> attract = std::nullopt; ///< --attract
};

/// How test listings show a run: its script's name.
inline void PrintTo(const ScriptedRun& run, std::ostream* os) {
    *os << run.script;
}

/// Six runs that together cover lanes by keys and taps, catches, continues, turbos, pauses, the back
/// key, an alert answered both ways, settings, a restart, game overs and a demo of the attract mode.
inline const std::vector<ScriptedRun>& scriptedRuns() {
    static const std::vector<ScriptedRun> runs = {
        {"catch-continue", 11, {"Event_CatchBoss", "Call_GameContinue", "Show_GameOverWindow"}},
        {"turbo-police", 12, {"Event_Start_Turbo", "Event_End_Turbo", "Call_GameContinue"}},
        {"pause-resume", 13, {"Show_GamePuaseWindow", "Hide_GamePuaseWindow", "Call_GameContinue"}},
        {"taps-restart", 14, {"Event_Touch_RoadLine", "Event_GameReset", "Event_Start_Turbo"}},
        {"alert-menu", 15, {"Show_SettingWindow", "Hide_SettingWindow", "Show_GameOverWindow"}},
        {"demo-then-play", 16, {"Hide_MenuWindow", "Event_GameReset", "Show_GameOverWindow"}, 3.0},
    };
    return runs;
}

/// Options of a scripted run: its script and seed, at most `cap` frames (the scripts quit long before).
inline app::Options scriptedOptions(const ScriptedRun& run, const TempFolder& folder,
                                    std::int64_t cap = 6000) {
    app::Options options;
    options.script = replayScript(run.script);
    options.seed = run.seed;
    options.frames = cap;
    options.dataDir = folder.file("data");
    options.attract = run.attract;
    return options;
}

/// The first line where two traces differ, for a readable failure ("" when equal).
inline std::string firstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string left = i < a.size() ? a[i] : "(end)";
        const std::string right = i < b.size() ? b[i] : "(end)";
        if (left != right) return "line " + std::to_string(i + 1) + ":\n  " + left + "\n  " + right;
    }
    return "";
}

/// Count of trace lines that are the message `id`.
inline int messageCount(const std::vector<std::string>& trace, const std::string& id) {
    int n = 0;
    for (const auto& line : trace)
        if (line.find("\"id\":\"" + id + "\"") != std::string::npos) ++n;
    return n;
}

} // namespace kd::test
