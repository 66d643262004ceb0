/*
 * Keeps a collider's registration in step with its life: enabling adds it to the scene's
 * ContactWorld, disabling or destruction removes it.
 */
#include "engine/physics/Collider.h"

#include "engine/physics/ContactWorld.h"
#include "engine/scene/GameObject.h"

namespace kd {

Collider::~Collider() {
    // The world's entry holds a raw pointer to this collider, so it must go first.
    if (_world) _world->remove(*this);
}

const std::string& Collider::tag() const {
    return gameObject().tag();
}

GameObject& Collider::attachedObject() const {
    GameObject* receiver = _attached.get();
    return receiver ? *receiver : gameObject();
}

void Collider::setAttachedObject(GameObject* receiver) {
    _attached = Ref<GameObject>(receiver);
}

void Collider::awake() {
    ContactWorld::of(scene());
}

void Collider::onEnable() {
    if (!_world) ContactWorld::of(scene()).add(*this);
}

void Collider::onDisable() {
    if (_world) _world->remove(*this);
}

} // namespace kd
