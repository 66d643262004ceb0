// A small world for the fuel gauge: the real gauge and turbo button built under a canvas, the bus and tweens,
// and the messages sent kept as they are traced.
#pragma once

#include "support/StepUntil.h"
#include "support/TestWorld.h"

#include "engine/scene/Scene.h"
#include "engine/tween/TweenEngine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "game/core/MessageManager.h"
#include "game/hud/UIFuel.h"
#include "game/hud/UITurboButton.h"
#include "game/scene/FuelBuilder.h"
#include "game/scene/GameSceneContext.h"
#include "game/scene/GameSceneProbe.h"
#include "game/scene/SceneNames.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kd::test {

class FuelWorld : public TestWorld {
public:
    FuelWorld() {
        TweenEngine::of(*scene);
        scene->trace().observe([this](const nlohmann::json& line) {
            if (line["k"] == "msg") sent.push_back(line);
        });
        GameSceneContext context(*scene, _settings);
        kd::GameObject& canvas = scene->createObject(scene_names::Canvas);
        canvas.addComponent<kd::Canvas>();
        context.publish(scene_names::Canvas, canvas);
        kd::GameObject& probeObject = scene->createObject(scene_names::SceneProbe);
        context.publish(scene_names::SceneProbe, probeObject);
        probe = &probeObject.addComponent<GameSceneProbe>();
        BuildFuel(context);
        gauge = scene->find(fuel_names::FuelGauge)->getComponent<UIFuel>();
        turboButton = scene->find(fuel_names::TurboButton, true);
    }

    /// Sends on the bus as another component would: delivered in the next frame.
    void send(MessageID id, MessagePayload data = {}) {
        MessageManager::Instance()->Send(id, nullptr, std::move(data));
    }
    void deliver(MessageID id, MessagePayload data = {}) {
        send(id, std::move(data));
        step();
    }
    /// Steps until `done` holds, at most `limit` frames; the frames stepped, or nothing when it never held.
    std::optional<int> stepUntil(const std::function<bool()>& done, int limit = 60 * 60) {
        return test::stepUntil([&] { step(); }, done, limit);
    }
    float fill() const { return gauge->Fill(); }
    float frameScaleY() const { return gauge->BarWindow->localScale().y; }
    /// The payload of the last send of `id`, or nullopt when it was never sent.
    std::optional<nlohmann::json> lastPayload(const std::string& id) const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if ((*it)["id"] == id) return (*it)["v"];
        return std::nullopt;
    }
    int sentCount(const std::string& id) const {
        int n = 0;
        for (const auto& l : sent)
            n += l["id"] == id ? 1 : 0;
        return n;
    }
    /// Steps until the gauge has sent `id` once more than now; the frames stepped, or nothing.
    std::optional<int> stepUntilSent(const std::string& id, int limit = 60 * 60) {
        const int before = sentCount(id);
        return stepUntil([&] { return sentCount(id) > before; }, limit);
    }

    UIFuel* gauge = nullptr;
    kd::GameObject* turboButton = nullptr;
    GameSceneProbe* probe = nullptr;
    std::vector<nlohmann::json> sent;

private:
    GameSceneSettings _settings;
};

} // namespace kd::test
