// A small world for the fuel gauge: the real gauge and turbo button built under a canvas, the bus and tweens,
// and the messages sent kept as they are traced.
#pragma once

#include "support/BusTestWorld.h"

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

class FuelWorld : public BusTestWorld {
public:
    FuelWorld() {
        TweenEngine::of(*scene);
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

    float fill() const { return gauge->Fill(); }
    float frameScaleY() const { return gauge->BarWindow->localScale().y; }
    /// Steps until the gauge has sent `id` once more than now; the frames stepped, or nothing.
    std::optional<int> stepUntilSent(const std::string& id, int limit = 60 * 60) {
        const int before = sentCount(id);
        return stepUntil([&] { return sentCount(id) > before; }, limit);
    }

    UIFuel* gauge = nullptr;
    kd::GameObject* turboButton = nullptr;
    GameSceneProbe* probe = nullptr;

private:
    GameSceneSettings _settings;
};

} // namespace kd::test
