#include "engine/scene/Scene.h"

#include <algorithm>
#include <exception>

namespace kd {

namespace {
Scene* g_activeScene = nullptr;

// The game catches no errors of its own: a failing callback is logged and the frame goes on.
template <class F> void guarded(Log& log, const char* what, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        log.error(std::string(what) + " failed: " + e.what());
    }
}

template <class T> T* raw(T* p) {
    return p;
}
template <class T> T* raw(const std::unique_ptr<T>& p) {
    return p.get();
}

// Empties the slot of `item` in one of the creation-order lists, leaving a gap (for an object list this
// frees the object). False when the slot holds something else.
template <class List, class T> bool vacate(List& list, std::size_t slot, const T* item, std::size_t& gaps) {
    if (slot >= list.size() || raw(list[slot]) != item) return false;
    list[slot] = nullptr;
    ++gaps;
    return true;
}

// Closes the gaps of a list once they make up an eighth of it (skipping a few empty slots is cheaper than
// moving the whole list every frame in which something was destroyed); `renumber(entry, index)` gives what
// stays its new slot.
template <class List, class Renumber> void closeGaps(List& list, std::size_t& gaps, Renumber renumber) {
    if (gaps == 0 || gaps * 8 < list.size()) return;
    std::erase(list, nullptr);
    for (std::size_t i = 0; i < list.size(); ++i)
        renumber(*list[i], i);
    gaps = 0;
}
} // namespace

Scene::Scene(std::uint64_t seed) : _random(seed) {}

Scene::~Scene() {
    _tearingDown = true;
    for (auto& hook : _quitHooks)
        hook();
    // Destroy roots last-created first so that holders made on first use outlive their users.
    while (objectCount() > 0) {
        GameObject* root = nullptr;
        for (auto it = _objects.rbegin(); it != _objects.rend(); ++it) {
            if (*it && !(*it)->parent()) {
                root = it->get();
                break;
            }
        }
        if (!root) break;
        destroyNow(*root);
    }
    if (g_activeScene == this) g_activeScene = nullptr;
}

Scene* Scene::active() {
    return g_activeScene;
}

void Scene::makeActive() {
    g_activeScene = this;
}

GameObject& Scene::createObject(std::string name, GameObject* parent) {
    auto object = std::make_unique<GameObject>(*this, std::move(name));
    GameObject& ref = *object;
    ref._sceneSlot = _objects.size();
    _objects.push_back(std::move(object));
    if (parent) ref.setParent(parent, false);
    return ref;
}

GameObject& Scene::instantiate(const Template& recipe, GameObject* parent) {
    GameObject& root = createObject(recipe.name, parent);
    if (recipe.build) recipe.build(root);
    return root;
}

void Scene::destroy(GameObject* object, float delaySeconds) {
    if (!object || !object->alive()) return;
    if (delaySeconds > 0.0f) {
        _delayedDestroy.push_back({Ref<GameObject>(object), delaySeconds});
        return;
    }
    requestDestroy(*object);
}

void Scene::requestDestroy(GameObject& object) {
    if (object._destroyRequested) return;
    object._destroyRequested = true;
    _pendingDestroy.emplace_back(&object);
}

void Scene::destroy(Component* component) {
    if (!component || !component->alive() || component->_destroyRequested) return;
    component->_destroyRequested = true;
    _pendingComponentDestroy.emplace_back(component);
}

void Scene::destroyImmediate(GameObject* object) {
    if (object && object->alive()) destroyNow(*object);
}

GameObject* Scene::find(std::string_view name, bool includeInactive) const {
    for (auto& object : _objects) {
        if (!object || object->_destroyRequested || object->name() != name) continue;
        if (includeInactive || object->activeInHierarchy()) return object.get();
    }
    return nullptr;
}

void Scene::registerComponent(Component& component) {
    component._serial = _nextComponentSerial++;
    _index.added(component);
    component._sceneSlot = _components.size();
    _components.push_back(&component);
    component._updateSlot = _updating.size();
    _updating.push_back(&component);
    _pendingStart.emplace_back(&component);
}

void Scene::destroyComponentNow(Component& component) {
    if (!component.alive()) return;
    component._destroyRequested = true;
    _routines.stopAll(&component);
    if (component._wasActive) {
        component._wasActive = false;
        guarded(_log, "onDisable", [&] { component.onDisable(); });
    }
    guarded(_log, "onDestroy", [&] { component.onDestroy(); });
    for (auto& system : _systems)
        system->onComponentDestroyed(component);
    _index.removed(component);
    vacate(_components, component._sceneSlot, &component, _componentGaps);
    vacate(_updating, component._updateSlot, &component, _updatingGaps);
    GameObject& owner = *component._owner;
    auto it = std::find_if(owner._components.begin(), owner._components.end(),
                           [&](const auto& c) { return c.get() == &component; });
    component.markDestroyed();
    component._owner = nullptr;
    // Frees the component unless a pending message delivery still holds it.
    if (it != owner._components.end()) owner._components.erase(it);
}

void Scene::destroyNow(GameObject& object) {
    if (!object.alive()) return;
    object._destroyRequested = true;
    const std::vector<GameObject*> children = object._children;
    for (auto* child : children)
        destroyNow(*child);
    while (!object._components.empty())
        destroyComponentNow(*object._components.back());
    if (object._parent) std::erase(object._parent->_children, &object);
    object._parent = nullptr;
    vacate(_objects, object._sceneSlot, &object, _objectGaps);
}

void Scene::closeUpDestroyedSlots() {
    closeGaps(_objects, _objectGaps, [](GameObject& o, std::size_t i) { o._sceneSlot = i; });
    closeGaps(_components, _componentGaps, [](Component& c, std::size_t i) { c._sceneSlot = i; });
    closeGaps(_updating, _updatingGaps, [](Component& c, std::size_t i) { c._updateSlot = i; });
}

void Scene::runLateDestruction() {
    for (auto& delayed : _delayedDestroy) {
        delayed.remaining -= _clock.deltaTimeD();
        if (delayed.remaining <= 1e-9 && delayed.object) requestDestroy(*delayed.object);
    }
    std::erase_if(_delayedDestroy, [](const DelayedDestroy& d) { return !d.object || d.remaining <= 1e-9; });
    // Destruction callbacks may ask for more destruction; keep going until nothing is pending.
    while (!_pendingDestroy.empty() || !_pendingComponentDestroy.empty()) {
        auto components = std::move(_pendingComponentDestroy);
        _pendingComponentDestroy.clear();
        for (auto& c : components) {
            if (c) destroyComponentNow(*c);
        }
        auto objects = std::move(_pendingDestroy);
        _pendingDestroy.clear();
        for (auto& o : objects) {
            if (o) destroyNow(*o);
        }
    }
    closeUpDestroyedSlots();
}

// One frame, in this order:
//  1. the clock advances (scaled step = real step x time scale);
//  2. input: the caller's applyInput (pointer, keys, script commands), then the Input phase of the systems
//     (interface hit tests and pointer callbacks);
//  3. start callbacks of components created since the last frame that are active and enabled;
//  4. per-frame updates of active, enabled, started components, in creation order;
//  5. routines whose wait is over resume, in the order they were started (the message bus's deliveries
//     are such routines);
//  6. tweens advance (scaled ones by the scaled step, real-time ones by the real step);
//  7. contacts: colliders follow their transforms, the physics world steps, contact and trigger callbacks
//     are dispatched in a fixed order;
//  8. late destruction: delayed destructions that are due, then every destruction asked for this frame;
//  9. the EndFrame phase of the systems (rendering reads the state only after this).
void Scene::step(double unscaledStep, const std::function<void()>& applyInput) {
    _clock.beginFrame(unscaledStep);
    if (applyInput) applyInput();
    for (auto& system : _systems)
        system->onPhase(FramePhase::Input, *this);

    // Components added by a start callback wait for the next frame.
    const std::size_t starting = _pendingStart.size();
    bool anyDone = false;
    for (std::size_t i = 0; i < starting; ++i) {
        Component* c = _pendingStart[i].get();
        if (!c || c->_destroyRequested || c->_started) {
            anyDone = true;
            continue;
        }
        if (!activeAndEnabled(*c)) continue;
        c->_started = true;
        anyDone = true;
        guarded(_log, "start", [&] { c->start(); });
    }
    if (anyDone) {
        std::erase_if(_pendingStart, [](const Ref<Component>& ref) {
            const Component* c = ref.get();
            return !c || c->_destroyRequested || c->_started;
        });
    }

    const std::size_t count = _updating.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = _updating[i];
        if (!c || !c->_started || c->_destroyRequested || !activeAndEnabled(*c)) continue;
        guarded(_log, "update", [&] { c->update(); });
        // Still in its slot, so still alive: read whether it has per-frame work at all.
        if (_updating[i] == c && !c->_hasUpdate) vacate(_updating, i, c, _updatingGaps);
    }

    _routines.step();
    for (auto& system : _systems)
        system->onPhase(FramePhase::Tweens, *this);
    for (auto& system : _systems)
        system->onPhase(FramePhase::Contacts, *this);
    runLateDestruction();
    for (auto& system : _systems)
        system->onPhase(FramePhase::EndFrame, *this);
}

void Scene::broadcastApplicationPause(bool paused) {
    for (Component* c : std::vector<Component*>(_components)) {
        if (!c || c->_destroyRequested || !c->alive() || !c->gameObject().activeInHierarchy()) continue;
        guarded(_log, "onApplicationPause", [&] { c->onApplicationPause(paused); });
    }
}

} // namespace kd
