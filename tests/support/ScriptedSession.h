// Plays a script against a headless Session frame by frame, and reads a trace's JSON lines back.
#pragma once

#include "app/kestrin-dash/Script.h"
#include "app/kestrin-dash/ScriptPlayer.h"
#include "app/kestrin-dash/Session.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace kd::test {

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

/// The JSON lines of a trace text, blank lines skipped.
inline std::vector<nlohmann::json> parseTraceLines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

} // namespace kd::test
