// Headless sessions for tests: the options of an offline scripted run, a script played frame by frame and the
// end of a run as the program ends it.
#pragma once

#include "app/kestrin-dash/Script.h"
#include "app/kestrin-dash/ScriptPlayer.h"
#include "app/kestrin-dash/Session.h"
#include "game/core/MessageManager.h"
#include "game/run/GameInfoManager.h"
#include "game/scene/GameScene.h"
#include "support/TraceLines.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace kd::test {

/// A headless offline run of at most `frames` frames on seed 1 with its trace on stdout, played by "tester"
/// in English, its data in `dataDir`.
inline app::Options offlineRunOptions(std::int64_t frames, const std::filesystem::path& dataDir) {
    app::Options options;
    options.headless = true;
    options.frames = frames;
    options.seed = 1;
    options.trace = "-";
    options.dataDir = dataDir.string();
    options.offline = true;
    options.player = "tester";
    options.language = "English";
    return options;
}

/// The game scene with its default settings (its sound included) and its probe, without what the program
/// adds around it (stored road groups, the attract timing).
inline app::GameHooks defaultGameSceneHooks() {
    return app::GameHooks{
        [](Scene& scene, const app::Options&) { BuildGameScene(scene, GameSceneSettings{}); },
        [](Scene& scene) { return ProbeGameScene(scene); }};
}

/// After a run's session has gone: lets the stored settings go and ends the shared services, so that the
/// next run starts from none, as the program's own end does.
inline void endApplication() {
    GameInfoManager::Instance->Attach(nullptr);
    SharedServices::EndApplication();
}

/// Ends a run: the session (and its scene) first, then the application's services.
inline void endSession(std::unique_ptr<app::Session>& session) {
    session.reset();
    endApplication();
}

/// Runs `script` on `session` for at most `frames` frames (or until it quits); `onFrame` sees each stepped
/// frame. The player is kept here rather than by the session, so that it outlives the scene's teardown.
inline void playScript(app::Session& session, const std::string& script, std::int64_t frames, double timeStep,
                       const std::function<void(Scene&, std::int64_t)>& onFrame = {}) {
    auto player = std::make_shared<app::ScriptPlayer>(app::parseScript(script, "script"), "script");
    std::weak_ptr<app::ScriptPlayer> watching = player;
    session.scene().trace().observe([watching](const nlohmann::json& line) {
        if (auto p = watching.lock()) p->observe(line);
    });
    for (std::int64_t f = 0; f < frames && !session.quitting(); ++f) {
        player->runFrame(session.scene().clock().frame() + 1, session);
        session.stepFrame(timeStep);
        if (onFrame) onFrame(session.scene(), session.scene().clock().frame());
    }
}

} // namespace kd::test
