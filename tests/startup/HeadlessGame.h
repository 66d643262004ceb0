// The real game scene run headless in-process: the runner's session with the program's game hooks,
// its data folder in a temporary folder, and the trace kept as parsed lines.
#pragma once

#include "app/kestrin-dash/GameSceneHooks.h"
#include "app/kestrin-dash/Session.h"
#include "game/core/MessageManager.h"
#include "game/online/GameAnalytics.h"
#include "game/run/GameInfoManager.h"
#include "support/ScriptedSession.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace kd::test {

/// Options of a headless run with the trace on standard output (kept by the test).
inline app::Options headlessOptions(std::int64_t frames) {
    app::Options options;
    options.headless = true;
    options.frames = frames;
    options.trace = "-";
    return options;
}

/// One headless run; frames are stepped by the test so that it can look at the scene in between.
class HeadlessGame {
public:
    /// A run of `options` with its data folder in a fresh temporary folder.
    explicit HeadlessGame(app::Options options) : _options(std::move(options)), _dataDir(_folder.path()) {
        _options.dataDir = _dataDir.string();
        SharedServices::BeginApplication();
        _session = std::make_unique<app::Session>(_options, app::gameSceneHooks(), _out);
    }
    ~HeadlessGame() { endSession(_session); }
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    app::Session& session() { return *_session; }
    Scene& scene() { return _session->scene(); }
    /// Steps `frames` frames of the run's time step.
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            _session->stepFrame(_options.timeStep);
    }
    /// The frame that was stepped last.
    std::int64_t frame() const { return _session->scene().clock().frame(); }
    /// Every trace line written so far.
    std::vector<nlohmann::json> lines() const {
        std::vector<nlohmann::json> out;
        std::istringstream in(_out.str());
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(nlohmann::json::parse(line));
        return out;
    }
    /// Trace lines of one kind.
    std::vector<nlohmann::json> lines(const std::string& kind) const { return linesOf(lines(), kind); }
    /// The frame of the first msg line of `message`, or -1.
    std::int64_t firstMessageFrame(const std::string& message) const {
        for (const auto& line : lines("msg"))
            if (line["id"] == message) return line["f"].get<std::int64_t>();
        return -1;
    }
    const std::filesystem::path& dataDir() const { return _dataDir; }

private:
    TempFolder _folder{"kd-headless"};
    app::Options _options;
    std::filesystem::path _dataDir;
    std::ostringstream _out;
    std::unique_ptr<app::Session> _session;
};

} // namespace kd::test
