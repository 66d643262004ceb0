// A small world for the police: the car root with the police line and its real police car template hung
// under it, the bus, tweens and contacts, and the messages sent kept as they are traced.
#pragma once

#include "support/TestWorld.h"

#include "engine/physics/ContactWorld.h"
#include "engine/scene/Scene.h"
#include "engine/tween/TweenEngine.h"
#include "game/core/MessageManager.h"
#include "game/scene/GameSceneContext.h"
#include "game/scene/GameSceneProbe.h"
#include "game/scene/PoliceBuilder.h"
#include "game/scene/SceneNames.h"
#include "game/vehicles/NewPoliceCar.h"
#include "game/vehicles/PoliceLine.h"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kd::test {

class PoliceWorld : public TestWorld {
public:
    explicit PoliceWorld(std::uint64_t seed = 1) : TestWorld(seed) {
        scene->addSystem(std::make_unique<ContactWorld>());
        TweenEngine::of(*scene);
        scene->trace().observe([this](const nlohmann::json& traced) {
            if (traced["k"] == "msg") sent.push_back(traced);
        });
        GameSceneContext context(*scene, _settings);
        car = &scene->createObject(scene_names::KestrinCar);
        context.publish(scene_names::KestrinCar, *car);
        kd::GameObject& probeObject = scene->createObject(scene_names::SceneProbe);
        context.publish(scene_names::SceneProbe, probeObject);
        probe = &probeObject.addComponent<GameSceneProbe>();
        BuildPolice(context);
        line = scene->find(police_names::PoliceLine)->getComponent<PoliceLine>();
    }

    /// Sends on the bus as another component would: delivered in the next frame.
    void send(MessageID id, MessagePayload data = {}) {
        MessageManager::Instance()->Send(id, nullptr, std::move(data));
    }
    /// Sends and steps the frame that delivers it.
    void deliver(MessageID id, MessagePayload data = {}) {
        send(id, std::move(data));
        step();
    }
    /// Steps until `done` holds (checked after each frame); returns the frames stepped, or -1 after `limit`.
    int stepUntil(const std::function<bool()>& done, int limit = 60 * 60) {
        for (int i = 1; i <= limit; ++i) {
            step();
            if (done()) return i;
        }
        return -1;
    }
    /// The police line's local y.
    float lineY() const { return line->transform().localPosition().y; }
    /// The police car in play, or nullptr.
    NewPoliceCar* police() const {
        kd::GameObject* object = line->CurrentPolice();
        return object ? object->getComponent<NewPoliceCar>() : nullptr;
    }
    /// How many times `id` was sent so far.
    int sentCount(const std::string& id) const {
        int n = 0;
        for (const auto& l : sent)
            n += l["id"] == id ? 1 : 0;
        return n;
    }

    kd::GameObject* car = nullptr;
    GameSceneProbe* probe = nullptr;
    PoliceLine* line = nullptr;
    std::vector<nlohmann::json> sent;

private:
    GameSceneSettings _settings;
};

} // namespace kd::test
