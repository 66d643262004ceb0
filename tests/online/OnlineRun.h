// One headless run of the game program in-process for the online tests: the runner's session with the
// program's own set-up (stored settings, engine systems, the backend chosen by the options) and the
// online part of the scene, the trace kept for reading.
#pragma once

#include "OnlineFixture.h"

#include "app/kestrin-dash/OnlineSetup.h"
#include "app/kestrin-dash/RunSetup.h"
#include "app/kestrin-dash/Session.h"
#include "game/scene/GameSceneContext.h"
#include "game/scene/OnlineBuilder.h"
#include "support/ScriptedSession.h"

#include <nlohmann/json.hpp>
#include <sstream>

namespace kd::online_test {

/// The command line of one run, as far as the online part reads it.
struct RunConfig {
    std::string player = "Kim";
    std::string language = "German";
    std::optional<std::string> backend;
    bool offline = false;
    std::filesystem::path dataDir;
    app::OnlineSettings online;
};

class OnlineRun {
public:
    explicit OnlineRun(const RunConfig& config) {
        _options.headless = true;
        _options.frames = 1'000'000'000;
        _options.trace = "-";
        _options.dataDir = config.dataDir.string();
        _options.player = config.player;
        _options.language = config.language;
        _options.backend = config.backend;
        _options.offline = config.offline;
        const app::OnlineSettings online = config.online;
        app::GameHooks hooks{[this, online](Scene& scene, const app::Options& options) {
                                 // The runner prepares the run itself; older runners left it to the hook.
                                 if (!scene.system<Platform>()) app::prepareRun(scene, options);
                                 app::installBackend(scene, options, app::resolveDataDir(options), online);
                                 GameSceneSettings settings;
                                 GameSceneContext context(scene, settings);
                                 BuildOnline(context);
                                 probe = &scene.createObject("BusProbe").addComponent<BusProbe>();
                             },
                             {}};
        _session = std::make_unique<app::Session>(_options, std::move(hooks), _out);
    }
    ~OnlineRun() { test::endSession(_session); }
    OnlineRun(const OnlineRun&) = delete;
    OnlineRun& operator=(const OnlineRun&) = delete;

    Scene& scene() { return _session->scene(); }
    void send(MessageID id, MessagePayload data = {}) { probe->SendMessage(id, std::move(data)); }
    void step(int frames) {
        for (int i = 0; i < frames; ++i)
            _session->stepFrame(_options.timeStep);
    }
    /// Steps until `done` holds, at most `limit` frames; the frames stepped, or nothing when it never held.
    template <class F> std::optional<int> stepUntil(F done, int limit = AnswerFrames) {
        return test::stepUntil([&] { _session->stepFrame(_options.timeStep); }, done, limit);
    }

    /// Request_Login_For_Rank and its answer; none if it never came.
    std::optional<bool> signInForRanks() {
        const std::size_t before = probe->loginResults.size();
        send(MessageID::Request_Login_For_Rank);
        if (!stepUntil([&] { return probe->loginResults.size() > before; })) return std::nullopt;
        return probe->loginResults.back();
    }
    /// Request_Net_SumitScore and the `v` of its Response_Net_SubmitScore trace line; null if none came.
    nlohmann::json submit(int score) {
        const std::size_t before = probe->ranks.size();
        send(MessageID::Request_Net_SumitScore, score);
        if (!stepUntil([&] { return probe->ranks.size() > before; })) return nullptr;
        const auto lines = messages("Response_Net_SubmitScore");
        return lines.empty() ? nlohmann::json() : lines.back()["v"];
    }

    /// Every trace line so far.
    std::vector<nlohmann::json> trace() const {
        std::vector<nlohmann::json> lines;
        std::istringstream in(_out.str());
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
        return lines;
    }
    /// The `msg` lines of message `id`.
    std::vector<nlohmann::json> messages(const std::string& id) const {
        std::vector<nlohmann::json> out;
        for (auto& line : trace())
            if (line["k"] == "msg" && line["id"] == id) out.push_back(line);
        return out;
    }
    /// How many `log` lines at `level` contain `text`.
    int logLines(const std::string& level, const std::string& text) const {
        int n = 0;
        for (auto& line : trace())
            if (line["k"] == "log" && line["level"] == level &&
                line["text"].get<std::string>().find(text) != std::string::npos)
                ++n;
        return n;
    }

    BusProbe* probe = nullptr;

private:
    app::Options _options;
    std::ostringstream _out;
    std::unique_ptr<app::Session> _session;
};

} // namespace kd::online_test
