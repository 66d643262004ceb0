// A small world with the player's car as the scene builds it, for driving the car through the bus frame by
// frame.
#pragma once

#include "support/TestWorld.h"

#include "engine/physics/ContactWorld.h"
#include "engine/tween/TweenEngine.h"
#include "game/core/MessageManager.h"
#include "game/scene/GameSceneContext.h"
#include "game/scene/GameSceneProbe.h"
#include "game/scene/SceneNames.h"
#include "game/scene/VehicleBuilder.h"
#include "game/vehicles/NewKestrinCar.h"

#include <memory>

namespace kd::test {

/// The car root "KestrinCar" with everything BuildVehicles puts on it, in a scene with tweens and contacts.
struct CarWorld {
    TestWorld world;
    GameSceneSettings settings;
    std::unique_ptr<GameSceneContext> context;
    GameObject* root = nullptr;
    NewKestrinCar* car = nullptr;
    Transform* body = nullptr;

    CarWorld() {
        Scene& scene = *world.scene;
        scene.addSystem(std::make_unique<TweenEngine>(scene));
        scene.addSystem(std::make_unique<ContactWorld>());
        context = std::make_unique<GameSceneContext>(scene, settings);
        root = &scene.createObject(scene_names::KestrinCar);
        context->publish(scene_names::KestrinCar, *root);
        GameObject& probe = scene.createObject(scene_names::SceneProbe);
        probe.addComponent<GameSceneProbe>();
        context->publish(scene_names::SceneProbe, probe);
        BuildVehicles(*context);
        car = root->getComponent<NewKestrinCar>();
        body = car->LeftRightMoveCar;
        world.step();
    }
    void send(MessageID id, MessagePayload payload = {}) {
        MessageManager::Instance()->Send(id, nullptr, payload);
    }
    /// Sends and steps the frame that delivers it.
    void deliver(MessageID id, MessagePayload payload = {}) {
        send(id, std::move(payload));
        world.step();
    }
    float x() const { return body->localPosition().x; }
};

} // namespace kd::test
