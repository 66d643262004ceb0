// A small world for the police: the car root with the police line and its real police car template hung
// under it, the bus, tweens and contacts, and the messages sent kept as they are traced.
#pragma once

#include "support/BusTestWorld.h"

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

class PoliceWorld : public BusTestWorld {
public:
    explicit PoliceWorld(std::uint64_t seed = 1) : BusTestWorld(seed) {
        scene->addSystem(std::make_unique<ContactWorld>());
        TweenEngine::of(*scene);
        GameSceneContext context(*scene, _settings);
        car = &scene->createObject(scene_names::KestrinCar);
        context.publish(scene_names::KestrinCar, *car);
        kd::GameObject& probeObject = scene->createObject(scene_names::SceneProbe);
        context.publish(scene_names::SceneProbe, probeObject);
        probe = &probeObject.addComponent<GameSceneProbe>();
        BuildPolice(context);
        line = scene->find(police_names::PoliceLine)->getComponent<PoliceLine>();
    }

    /// The police line's local y.
    float lineY() const { return line->transform().localPosition().y; }
    /// The police car in play, or nullptr.
    NewPoliceCar* police() const {
        kd::GameObject* object = line->CurrentPolice();
        return object ? object->getComponent<NewPoliceCar>() : nullptr;
    }

    kd::GameObject* car = nullptr;
    GameSceneProbe* probe = nullptr;
    PoliceLine* line = nullptr;

private:
    GameSceneSettings _settings;
};

} // namespace kd::test
