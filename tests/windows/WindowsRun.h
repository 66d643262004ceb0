// A whole headless run of the real game for the window tests: a script written by the test, the trace parsed,
// stored settings and shared screenshots in a temporary data folder.
#pragma once

#include "app/kestrin-dash/Session.h"
#include "engine/storage/PreferenceStore.h"
#include "game/core/MessageManager.h"
#include "game/hud/UIPlayDistance.h"
#include "game/online/GameAnalytics.h"
#include "game/run/GameInfoManager.h"
#include "game/run/GamePlay.h"
#include "game/scene/GameScene.h"
#include "support/ScriptedSession.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kd::test {

/// Forces a catch whenever a run has been driving for 90 frames at time scale 1 (the police may not have
/// reached the car yet, and the road's traffic is random), at most `count` times.
inline std::function<void(Scene&, std::int64_t)> ForceCatches(int count = 3) {
    auto driving = std::make_shared<int>(0);
    auto left = std::make_shared<int>(count);
    return [driving, left](Scene& scene, std::int64_t) {
        if (*left <= 0) return;
        auto* distance = scene.findComponent<UIPlayDistance>();
        auto* gamePlay = scene.findComponent<GamePlay>();
        const bool running = distance && distance->Playing() && gamePlay && !gamePlay->Over() &&
                             scene.clock().timeScale() == 1.0f;
        *driving = running ? *driving + 1 : 0;
        if (*driving >= 90) {
            MessageManager::Instance()->Send(MessageID::Event_CatchBoss, nullptr);
            *driving = -1000;
            --*left;
        }
    };
}

/// How a run is set up beyond its script.
struct RunSetup {
    /// Screen size in pixels; default 720x1280.
    std::optional<std::pair<int, int>> screen{};
    /// Whether the tutorial flag is stored before the run (a player who has started once).
    bool tutorialSeen = false;
    /// Called after every frame, e.g. to send a message into the run.
    std::function<void(Scene&, std::int64_t frame)> onFrame{};
    /// Called after every frame (after onFrame) with the session, e.g. to queue input for the next frame.
    std::function<void(app::Session&, std::int64_t frame)> input{};
};

/// Runs `script` headless for at most `frames` frames on seed 1 (the script may quit earlier).
class WindowsRun {
public:
    WindowsRun(const std::string& script, std::int64_t frames, RunSetup setup = {})
        : _dataDir(_folder.path()) {
        if (setup.tutorialSeen) PreferenceStore(_dataDir / "data").SetInt("TutorialPlay", 1);
        app::Options options = offlineRunOptions(frames, _dataDir / "data");
        options.screen = setup.screen;
        _session = std::make_unique<app::Session>(options, defaultGameSceneHooks(), _out);
        app::Session* session = _session.get();
        test::playScript(*_session, script, frames, options.timeStep,
                         [&setup, session](Scene& scene, std::int64_t frame) {
                             if (setup.onFrame) setup.onFrame(scene, frame);
                             if (setup.input) setup.input(*session, frame);
                         });
        _quit = _session->quitting();
        _lines = test::parseTraceLines(_out.str());
    }
    ~WindowsRun() { endSession(_session); }
    WindowsRun(const WindowsRun&) = delete;
    WindowsRun& operator=(const WindowsRun&) = delete;

    Scene& scene() { return _session->scene(); }
    /// Whether the run asked to quit.
    bool quit() const { return _quit; }
    const std::vector<nlohmann::json>& lines() const { return _lines; }
    std::filesystem::path dataDir() const { return _dataDir / "data"; }

    /// Lines of kind `kind`, in order.
    std::vector<nlohmann::json> of(const std::string& kind) const { return linesOf(_lines, kind); }
    /// The msg lines of `id`, in order.
    std::vector<nlohmann::json> messages(const std::string& id) const {
        std::vector<nlohmann::json> out;
        for (const auto& line : of("msg"))
            if (line["id"] == id) out.push_back(line);
        return out;
    }
    /// How many event lines have this category and action.
    int events(const std::string& cat, const std::string& act) const {
        int n = 0;
        for (const auto& line : of("event"))
            n += (line["cat"] == cat && line["act"] == act) ? 1 : 0;
        return n;
    }
    /// How many screen lines name `name`.
    int screens(const std::string& name) const {
        int n = 0;
        for (const auto& line : of("screen"))
            n += line["name"] == name ? 1 : 0;
        return n;
    }
    /// The whole trace as text, for failure messages.
    std::string text() const { return _out.str(); }

private:
    TempFolder _folder{"kd-windows"};
    std::filesystem::path _dataDir;
    std::ostringstream _out;
    std::unique_ptr<app::Session> _session;
    std::vector<nlohmann::json> _lines;
    bool _quit = false;
};

} // namespace kd::test
