#include "engine/scene/Component.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

#include <stdexcept>

namespace kd {

GameObject& Component::gameObject() const {
    if (!_owner) throw std::logic_error("component used after it was destroyed");
    return *_owner;
}

Transform& Component::transform() const {
    return gameObject().transform();
}

Scene& Component::scene() const {
    return gameObject().scene();
}

void Component::update() {
    _hasUpdate = false;
}

bool Component::isActiveAndEnabled() const {
    return _owner && _enabled && _owner->activeInHierarchy();
}

void Component::setEnabled(bool on) {
    if (_enabled == on) return;
    _enabled = on;
    _owner->refreshActive();
}

RoutineHandle Component::startRoutine(Routine routine) {
    return scene().routines().start(this, std::move(routine));
}

void Component::stopRoutine(RoutineHandle handle) {
    scene().routines().stop(handle);
}

void Component::stopAllRoutines() {
    scene().routines().stopAll(this);
}

} // namespace kd
