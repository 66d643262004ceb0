// A run of the real scene, headless, for chases and turbos: its own road groups and script, a run started the
// way the menu's start button starts it, a probe line every frame, and readings of the trace.
#pragma once

#include "startup/HeadlessGame.h"
#include "support/RunFrames.h"
#include "support/StepUntil.h"
#include "support/TempFolder.h"

#include "engine/scene/Scene.h"
#include "game/core/MessageManager.h"
#include "game/scene/PoliceBuilder.h"
#include "game/scene/SceneNames.h"
#include "game/vehicles/NewPoliceCar.h"
#include "game/vehicles/PoliceLine.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kd::test {

/// Road groups of one group holding `objects` (a JSON array text of road-group objects).
inline std::string oneGroup(const std::string& name, const std::string& objects) {
    return R"({"groups": [{"name": ")" + name + R"(", "objects": )" + objects + "}]}";
}

class ChaseRun {
public:
    /// The frame in which the run starts (Hide_MenuWindow and Call_GameStart arrive), after the menu came up.
    static constexpr std::int64_t StartFrame = test::RunStartFrame;
    static constexpr int Fps = 60;

    /// A run on `roadGroups` (file text) with `script` (file text; empty for none), `frames` long at most.
    ChaseRun(const std::string& roadGroups, const std::string& script, std::uint64_t seed = 1,
             std::int64_t frames = 60 * 60)
        : game(options(seed, frames, roadGroups, script)) {
        game.scene().trace().observe([this](const nlohmann::json& line) {
            if (line["k"] == "msg") _sentIds.push_back(line["id"].get<std::string>());
        });
    }

    /// Steps up to the frame before StartFrame and sends what the menu's start button sends.
    void start() {
        game.step(static_cast<int>(StartFrame - game.frame() - 1));
        send(MessageID::Hide_MenuWindow);
        send(MessageID::Call_GameStart);
        game.step();
    }
    /// Sends on the bus as another component would: delivered in the next frame.
    void send(MessageID id, MessagePayload data = {}) {
        MessageManager::Instance()->Send(id, nullptr, std::move(data));
    }
    /// Steps until `done` holds, at most `limit` frames; the frames stepped, or nothing when it never held.
    template <class F> std::optional<int> stepUntil(F done, int limit = 30 * Fps) {
        return test::stepUntil([&] { game.step(); }, done, limit);
    }

    PoliceLine& line() {
        return *game.scene().find(police_names::PoliceLine, true)->getComponent<PoliceLine>();
    }
    NewPoliceCar* police() {
        kd::GameObject* object = line().CurrentPolice();
        return object ? object->getComponent<NewPoliceCar>() : nullptr;
    }
    /// The visible car (LeftRightMoveCar) in the world.
    kd::GameObject& carBody() { return *game.scene().find(scene_names::LeftRightMoveCar, true); }

    /// How many times `id` was sent so far (cheap enough to ask every frame).
    int sentCount(const std::string& id) const {
        return static_cast<int>(std::count(_sentIds.begin(), _sentIds.end(), id));
    }
    /// Every trace line so far (parsed once per frame stepped).
    const std::vector<nlohmann::json>& trace() const {
        if (_parsedAt != game.frame()) {
            _lines = game.lines();
            _probes.clear();
            for (const auto& l : _lines)
                if (l["k"] == "probe") _probes[l["f"].get<std::int64_t>()] = &l;
            _parsedAt = game.frame();
        }
        return _lines;
    }
    /// Trace lines of one kind.
    std::vector<nlohmann::json> lines(const std::string& kind) const { return linesOf(trace(), kind); }
    /// The frames of every msg line of `id`, in order.
    std::vector<std::int64_t> messageFrames(const std::string& id) const {
        std::vector<std::int64_t> out;
        for (const auto& l : lines("msg"))
            if (l["id"] == id) out.push_back(l["f"].get<std::int64_t>());
        return out;
    }
    /// The msg lines of `id`, in order.
    std::vector<nlohmann::json> messages(const std::string& id) const {
        std::vector<nlohmann::json> out;
        for (const auto& l : lines("msg"))
            if (l["id"] == id) out.push_back(l);
        return out;
    }
    /// The probe line of frame `frame`, if there is one.
    std::optional<nlohmann::json> probe(std::int64_t frame) const {
        trace();
        auto it = _probes.find(frame);
        if (it == _probes.end()) return std::nullopt;
        return *it->second;
    }
    /// The first frame at or after `from` whose probe shows a police car, or -1.
    std::int64_t firstPoliceFrame(std::int64_t from) const {
        trace();
        for (auto it = _probes.lower_bound(from); it != _probes.end(); ++it)
            if (!(*it->second)["police"].is_null()) return it->first;
        return -1;
    }

private:
    /// The run's options, its road groups and script written to its folder.
    app::Options options(std::uint64_t seed, std::int64_t frames, const std::string& roadGroups,
                         const std::string& script) const {
        app::Options o = headlessOptions(frames);
        o.seed = seed;
        o.probeEvery = 1;
        o.roadGroups = _files.write("road_groups.json", roadGroups);
        if (!script.empty()) o.script = _files.write("script.txt", script);
        return o;
    }

    test::TempFolder _files{"kd-chase"};
    std::vector<std::string> _sentIds;
    mutable std::vector<nlohmann::json> _lines;
    mutable std::map<std::int64_t, const nlohmann::json*> _probes;
    mutable std::int64_t _parsedAt = -2;

public:
    HeadlessGame game;
};

} // namespace kd::test
