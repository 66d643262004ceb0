// The real game run headless in-process under the autopilot: the runner's session with the program's game
// hooks and the embedded backend, the autopilot's input fed at each frame's input step, and a tally of the
// bus messages that soak and crash runs check.
#pragma once

#include "app/kestrin-dash/GameSceneHooks.h"
#include "app/kestrin-dash/Session.h"
#include "game/core/SharedService.h"
#include "game/online/GameAnalytics.h"
#include "game/run/Autopilot.h"
#include "game/run/GameInfoManager.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace kd::soak {

/// What the bus and the log said during a run, read from the trace as it is written.
struct RunTally {
    int gameOvers = 0;      ///< Show_GameOverWindow with true (the end of a run)
    int answers = 0;        ///< Response_Net_SubmitScore
    int catches = 0;        ///< Event_CatchBoss
    int policeCatches = 0;  ///< the analytics event of a police catch
    int turbos = 0;         ///< Event_Start_Turbo
    int policeWrecks = 0;   ///< Event_Collision_Police
    int errors = 0;         ///< log lines of level error
    std::string firstError; ///< the first of them
    int answerFaults = 0;   ///< a game over before the last one's answer, or an answer without a game over
    bool answerPending() const { return gameOvers > answers; }
};

/// Where a run plays and how.
struct RunConfig {
    std::filesystem::path dataDir;
    std::uint64_t seed = 1;
    std::string player = "Autopilot";
    bool offline = false; ///< no backend: every leaderboard answer is the local row
    bool watch = true;    ///< tally the trace (every message then becomes a JSON line)
    AutopilotSettings pilot;
};

/// One headless run under the autopilot; the caller steps it frame by frame.
class AutopilotSession {
public:
    /// Observes every trace line (after the tally has seen it); set before the first step.
    std::function<void(const nlohmann::json&)> onLine;

    explicit AutopilotSession(const RunConfig& config) : _pilot(config.pilot) {
        _options.headless = true;
        _options.frames = INT64_MAX; // the caller decides when to stop
        _options.seed = config.seed;
        _options.dataDir = config.dataDir.string();
        _options.player = config.player;
        _options.language = "English";
        _options.offline = config.offline;
        _session = std::make_unique<app::Session>(_options, app::gameSceneHooks(), _unused);
        if (config.watch)
            _session->scene().trace().observe([this](const nlohmann::json& line) { see(line); });
    }
    /// Ends the run as the program's own end does: the session first, then the stored settings and the
    /// shared services, so that the next run starts from none.
    ~AutopilotSession() {
        _session.reset();
        GameInfoManager::Instance->Attach(nullptr);
        SharedServices::EndApplication();
    }
    AutopilotSession(const AutopilotSession&) = delete;
    AutopilotSession& operator=(const AutopilotSession&) = delete;

    /// One frame: the autopilot's input for it, then the frame itself.
    void step() {
        for (auto& event : _pilot.NextInput(_session->scene()))
            _session->queueInput(std::move(event));
        _session->stepFrame(_options.timeStep);
    }
    /// Unscaled seconds of game time stepped so far.
    double gameSeconds() const { return _session->scene().clock().unscaledTime(); }
    std::int64_t frame() const { return _session->scene().clock().frame(); }
    double timeStep() const { return _options.timeStep; }

    const RunTally& tally() const { return _tally; }
    const Autopilot& pilot() const { return _pilot; }
    Autopilot& pilot() { return _pilot; }
    app::Session& session() { return *_session; }
    Scene& scene() { return _session->scene(); }

private:
    void see(const nlohmann::json& line) {
        const std::string& kind = line["k"].get_ref<const std::string&>();
        if (kind == "msg") {
            const std::string& id = line["id"].get_ref<const std::string&>();
            if (id == "Show_GameOverWindow" && line["v"] == true) {
                if (_tally.answerPending()) ++_tally.answerFaults;
                ++_tally.gameOvers;
            } else if (id == "Response_Net_SubmitScore") {
                if (!_tally.answerPending()) ++_tally.answerFaults;
                ++_tally.answers;
            } else if (id == "Event_CatchBoss") {
                ++_tally.catches;
                _catchFrame = line["f"].get<std::int64_t>();
            } else if (id == "Event_Start_Turbo") {
                ++_tally.turbos;
            } else if (id == "Event_Collision_Police") {
                ++_tally.policeWrecks;
            }
        } else if (kind == "event") {
            // The police's catch reports itself in the frame of its Event_CatchBoss; a police car that
            // touches an already caught car reports again without a catch.
            if (line["act"] == "Play_CrashKestrin_Police" && line["f"] == _catchFrame) {
                ++_tally.policeCatches;
                _catchFrame = -1;
            }
        } else if (kind == "log" && line["level"] == "error") {
            if (_tally.errors++ == 0) _tally.firstError = line["text"].get<std::string>();
        }
        if (onLine) onLine(line);
    }

    app::Options _options;
    Autopilot _pilot;
    RunTally _tally;
    std::int64_t _catchFrame = -1; // the frame of the last catch not yet put down to the police
    std::ostringstream _unused;    // the runner's standard-output trace; this run traces to observers only
    std::unique_ptr<app::Session> _session;
};

} // namespace kd::soak
