// A headless run of the real game for the attract-mode tests: the program's own game hooks (so --attract
// reaches the scene as it does in the program), a script, a scratch data folder and the trace read back.
#pragma once

#include "app/kestrin-dash/GameSceneHooks.h"
#include "app/kestrin-dash/Session.h"
#include "game/online/GameAnalytics.h"
#include "game/run/GameInfoManager.h"
#include "support/ScriptedSession.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kd::test {

/// How a run is set up beyond its script.
struct AttractRunSetup {
    /// --attract; none: the option is not given.
    std::optional<double> attract;
    double timeStep = 1.0 / 60.0;
    std::uint64_t seed = 1;
    /// --probe-every; 0: no probe lines.
    std::int64_t probeEvery = 0;
    /// Called after every frame with the scene and the frame just stepped.
    std::function<void(Scene&, std::int64_t)> onFrame;
};

/// Runs `script` headless, offline, 720x1280, for at most `frames` frames with its data in `dataDir`.
class AttractRun {
public:
    AttractRun(const std::string& script, std::int64_t frames, const std::filesystem::path& dataDir,
               const AttractRunSetup& setup = {}) {
        app::Options options = offlineRunOptions(frames, dataDir);
        options.seed = setup.seed;
        options.timeStep = setup.timeStep;
        options.attract = setup.attract;
        options.probeEvery = setup.probeEvery;
        _session = std::make_unique<app::Session>(options, app::gameSceneHooks(), _out);
        _hooks = app::gameSceneHooks();
        playScript(*_session, script, frames, options.timeStep, setup.onFrame);
        _lines = parseTraceLines(_out.str());
    }
    ~AttractRun() { endSession(_session); }
    AttractRun(const AttractRun&) = delete;
    AttractRun& operator=(const AttractRun&) = delete;

    Scene& scene() { return _session->scene(); }

    /// Lines of kind `kind`, in order.
    std::vector<nlohmann::json> of(const std::string& kind) const { return linesOf(_lines, kind); }
    /// The frames of the msg lines that name `id`, in order.
    std::vector<std::int64_t> sent(const std::string& id) const {
        std::vector<std::int64_t> out;
        for (const auto& line : _lines)
            if (line["k"] == "msg" && line["id"] == id) out.push_back(line["f"].get<std::int64_t>());
        return out;
    }
    /// The first frame at or after `from` at which `id` was sent, or -1.
    std::int64_t firstSent(const std::string& id, std::int64_t from = 0) const {
        for (std::int64_t f : sent(id))
            if (f >= from) return f;
        return -1;
    }
    /// Lines of kind `kind` in frames [from, to].
    std::vector<nlohmann::json> between(const std::string& kind, std::int64_t from, std::int64_t to) const {
        std::vector<nlohmann::json> out;
        for (const auto& line : of(kind)) {
            const auto f = line["f"].get<std::int64_t>();
            if (f >= from && f <= to) out.push_back(line);
        }
        return out;
    }
    /// The probe line of frame `f`; throws when there is none.
    nlohmann::json probeAt(std::int64_t f) const {
        for (const auto& line : of("probe"))
            if (line["f"] == f) return line;
        throw std::runtime_error("no probe line at frame " + std::to_string(f));
    }
    /// The whole trace as text, for failure messages.
    std::string text() const { return _out.str(); }

private:
    std::ostringstream _out;
    std::unique_ptr<app::Session> _session;
    app::GameHooks _hooks;
    std::vector<nlohmann::json> _lines;
};

} // namespace kd::test
