// A whole headless run of the real game for the settings tests: a script, stored preferences written before
// the run, a data folder that can outlive one run (to see what a later launch reads), and the trace parsed.
#pragma once

#include "app/kestrin-dash/Session.h"
#include "engine/storage/PreferenceStore.h"
#include "game/online/GameAnalytics.h"
#include "game/run/GameInfoManager.h"
#include "game/scene/GameScene.h"
#include "support/ScriptedSession.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kd::test {

/// How a run is set up beyond its script.
struct SettingsRunSetup {
    /// Values stored under these keys before the run starts.
    std::map<std::string, int> prefs;
    /// Called after every frame (to read the scene or send a message into the run).
    std::function<void(Scene&, std::int64_t frame)> onFrame;
};

/// Runs `script` headless on seed 1, 720x1280, offline, for at most `frames` frames, with its stored settings
/// in `dataDir` (kept after the run).
class SettingsRun {
public:
    SettingsRun(const std::string& script, std::int64_t frames, const std::filesystem::path& dataDir,
                SettingsRunSetup setup = {}) {
        {
            PreferenceStore before(dataDir);
            for (const auto& [key, value] : setup.prefs)
                before.SetInt(key, value);
        }
        app::Options options = offlineRunOptions(frames, dataDir);
        _session = std::make_unique<app::Session>(options, defaultGameSceneHooks(), _out);
        test::playScript(*_session, script, frames, options.timeStep, setup.onFrame);
        _lines = test::parseTraceLines(_out.str());
    }
    ~SettingsRun() { test::endSession(_session); }
    SettingsRun(const SettingsRun&) = delete;
    SettingsRun& operator=(const SettingsRun&) = delete;

    Scene& scene() { return _session->scene(); }
    const std::vector<nlohmann::json>& lines() const { return _lines; }

    /// Lines of kind `kind`, in order.
    std::vector<nlohmann::json> of(const std::string& kind) const { return linesOf(_lines, kind); }
    /// The values written under `key`, in order.
    std::vector<int> stored(const std::string& key) const {
        std::vector<int> out;
        for (const auto& line : of("pref"))
            if (line["key"] == key) out.push_back(line["v"].get<int>());
        return out;
    }
    /// How many msg lines name `id`.
    std::size_t count(const std::string& id) const {
        std::size_t n = 0;
        for (const auto& line : of("msg"))
            n += line["id"] == id ? 1 : 0;
        return n;
    }
    /// The whole trace as text, for failure messages.
    std::string text() const { return _out.str(); }

private:
    std::ostringstream _out;
    std::unique_ptr<app::Session> _session;
    std::vector<nlohmann::json> _lines;
};

} // namespace kd::test
