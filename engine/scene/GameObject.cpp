#include "engine/scene/GameObject.h"

#include "engine/scene/Scene.h"

#include <algorithm>
#include <stdexcept>

namespace kd {

GameObject::GameObject(Scene& scene, std::string name)
    : _scene(scene), _index(scene._index), _serial(scene._nextObjectSerial++), _name(std::move(name)) {}

GameObject::~GameObject() {
    markDestroyed();
}

// Runs before any enable/disable callback, so that every callback sees the whole subtree's new state.
void GameObject::updateActiveInHierarchy() {
    _activeInHierarchy = _activeSelf && (!_parent || _parent->_activeInHierarchy);
    for (auto* child : _children)
        child->updateActiveInHierarchy();
}

void GameObject::setActive(bool active) {
    if (_activeSelf == active) return;
    _activeSelf = active;
    updateActiveInHierarchy();
    refreshActive();
}

void GameObject::refreshActive() {
    for (auto& c : _components) {
        if (c->_destroyRequested) continue;
        const bool now = c->isActiveAndEnabled();
        if (now == c->_wasActive) continue;
        c->_wasActive = now;
        if (now) {
            c->onEnable();
        } else {
            c->onDisable();
        }
    }
    // Children may be removed by a callback above; walk a copy.
    const std::vector<GameObject*> children = _children;
    for (auto* child : children)
        child->refreshActive();
}

void GameObject::setParent(GameObject* parent, bool worldPositionStays) {
    if (parent == _parent) return;
    for (GameObject* p = parent; p; p = p->_parent) {
        if (p == this) throw std::logic_error("cannot parent '" + _name + "' under its own descendant");
    }
    const Vec3 worldPos = _transform.position();
    const float worldRot = _transform.eulerZ();
    const Vec3 worldScale = _transform.lossyScale();
    if (_parent) std::erase(_parent->_children, this);
    _parent = parent;
    if (_parent) _parent->_children.push_back(this);
    updateActiveInHierarchy();
    if (worldPositionStays) {
        _transform.setPosition(worldPos);
        _transform.setEulerZ(worldRot);
        const Vec3 ps = _parent ? _parent->transform().lossyScale() : Vec3{1.0f, 1.0f, 1.0f};
        _transform.setLocalScale({ps.x != 0.0f ? worldScale.x / ps.x : worldScale.x,
                                  ps.y != 0.0f ? worldScale.y / ps.y : worldScale.y,
                                  ps.z != 0.0f ? worldScale.z / ps.z : worldScale.z});
    }
    refreshActive();
}

GameObject* GameObject::find(std::string_view path) const {
    const GameObject* current = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view head = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const GameObject* next = nullptr;
        for (auto* child : current->_children) {
            if (!child->_destroyRequested && child->_name == head) {
                next = child;
                break;
            }
        }
        if (!next) return nullptr;
        current = next;
    }
    return const_cast<GameObject*>(current);
}

void GameObject::attach(std::shared_ptr<Component> component) {
    Component& ref = *component;
    ref._owner = this;
    _components.push_back(std::move(component));
    _scene.registerComponent(ref);
    ref.awake();
    if (!ref._destroyRequested && ref.isActiveAndEnabled()) {
        ref._wasActive = true;
        ref.onEnable();
    }
}

} // namespace kd
