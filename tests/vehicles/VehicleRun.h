// A headless run of the real scene for the car, traffic, pickup and lane tests: a road-groups file and a
// script of the test's own, a probe line every frame, and the run started by the test (the menu is not
// needed).
#pragma once

#include "startup/HeadlessGame.h"
#include "support/RunFrames.h"
#include "support/StepUntil.h"
#include "support/TempFolder.h"

#include "engine/scene/Scene.h"
#include "game/core/MessageManager.h"
#include "game/scene/SceneNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace kd::test {

/// A run with its own road groups and script. start() closes the menu, resets and starts a run at
/// RunStartFrame, as the menu's start button does after the first installation, so that the car begins at the
/// origin on a clear road.
class VehicleRun {
public:
    VehicleRun(const std::string& roadGroups, const std::string& script, std::int64_t frames = 3000)
        : _groups("kd-vehicle-groups", roadGroups), _script("kd-vehicle-script", script),
          _game(optionsFor(frames, _groups.path(), _script.path())) {}

    HeadlessGame& game() { return _game; }
    Scene& scene() { return _game.scene(); }

    /// Steps to RunStartFrame - 1, then sends Hide_MenuWindow, Event_GameReset and Call_GameStart from the
    /// test (delivered at RunStartFrame).
    void start() {
        stepTo(RunStartFrame - 1);
        send(MessageID::Hide_MenuWindow);
        send(MessageID::Event_GameReset);
        send(MessageID::Call_GameStart);
    }
    /// Sends a bus message as a component would (delivered next frame).
    void send(MessageID id, MessagePayload payload = {}) {
        MessageManager::Instance()->Send(id, nullptr, payload);
    }
    /// Steps until `frame` has been stepped.
    void stepTo(std::int64_t frame) {
        while (_game.frame() < frame)
            _game.step();
    }

    /// Steps until `done` holds, at most `limit` frames; the frames stepped, or nothing when it never held.
    template <class F> std::optional<int> stepUntil(F done, int limit) {
        return test::stepUntil([&] { _game.step(); }, done, limit);
    }
    /// Steps until `id` has been sent once more than now, at most `limit` frames.
    std::optional<int> stepUntilSent(const std::string& id, int limit) {
        const std::size_t before = messages(id).size();
        return stepUntil([&] { return messages(id).size() > before; }, limit);
    }

    /// Msg lines of `id`, in order.
    std::vector<nlohmann::json> messages(const std::string& id) const {
        std::vector<nlohmann::json> out;
        for (auto& line : _game.lines("msg"))
            if (line["id"] == id) out.push_back(line);
        return out;
    }
    /// The probe line of `frame`, or null.
    nlohmann::json probeAt(std::int64_t frame) const {
        for (auto& line : _game.lines("probe"))
            if (line["f"] == frame) return line;
        return nullptr;
    }
    /// The car root.
    GameObject& car() { return *scene().find(scene_names::KestrinCar, true); }

private:
    static app::Options optionsFor(std::int64_t frames, const std::string& groups,
                                   const std::string& script) {
        app::Options options = headlessOptions(frames);
        options.probeEvery = 1;
        options.roadGroups = groups;
        options.script = script;
        return options;
    }

    TempFile _groups;
    TempFile _script;
    HeadlessGame _game;
};

} // namespace kd::test
