// The scene: owns every object, the clock, log, trace, random source, routines, templates and systems,
// and steps one frame.
#pragma once

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Trace.h"
#include "engine/routines/RoutineScheduler.h"
#include "engine/scene/FrameSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Template.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kd {

/// One loaded scene and the frame loop over it.
class Scene {
public:
    explicit Scene(std::uint64_t seed = 1);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    /// The loaded scene that singletons search, or nullptr.
    static Scene* active();
    /// Makes this the loaded scene.
    void makeActive();

    Clock& clock() { return _clock; }
    const Clock& clock() const { return _clock; }
    Log& log() { return _log; }
    Trace& trace() { return _trace; }
    Random& random() { return _random; }
    RoutineScheduler& routines() { return _routines; }
    TemplateLibrary& templates() { return _templates; }

    /// Creates an empty active object at the root, or under `parent` with local values at rest.
    GameObject& createObject(std::string name, GameObject* parent = nullptr);
    /// Builds a copy of `recipe`; under `parent` its local placement is the template's own.
    GameObject& instantiate(const Template& recipe, GameObject* parent = nullptr);
    /// Destroys `object` and its descendants at the end of this frame, or after `delaySeconds` of scaled
    /// time.
    void destroy(GameObject* object, float delaySeconds = 0.0f);
    /// Destroys one component at the end of this frame.
    void destroy(Component* component);
    /// Destroys at once; never call it from inside a callback of the object itself.
    void destroyImmediate(GameObject* object);

    /// The first object with this name, active ones only unless asked; nullptr when none.
    GameObject* find(std::string_view name, bool includeInactive = false) const;
    /// The first component of type T (or derived) in creation order of their objects, or nullptr.
    template <class T> T* findComponent(bool includeInactive = true) const {
        for (const auto& entry : _index.entries(_index.typeNumber<T>())) {
            if (found(entry, includeInactive)) return static_cast<T*>(entry.cast);
        }
        return nullptr;
    }
    /// Every component of type T (or derived) in creation order of their objects, and on one object in the
    /// order they were added. Components and objects whose destruction is pending are left out.
    template <class T> std::vector<T*> findComponents(bool includeInactive = true) const {
        std::vector<T*> out;
        for (const auto& entry : _index.entries(_index.typeNumber<T>())) {
            if (found(entry, includeInactive)) out.push_back(static_cast<T*>(entry.cast));
        }
        return out;
    }
    /// Number of live objects.
    std::size_t objectCount() const { return _objects.size() - _objectGaps; }

    /// Adds a system; systems run in the order they were added within each phase.
    template <class T> T& addSystem(std::unique_ptr<T> system) {
        T& ref = *system;
        _systems.push_back(std::move(system));
        return ref;
    }
    /// The first system of type T, or nullptr.
    template <class T> T* system() const {
        for (auto& s : _systems) {
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        }
        return nullptr;
    }

    /// Steps one frame of `unscaledStep` real seconds; `applyInput` runs after the clock advanced.
    void step(double unscaledStep, const std::function<void()>& applyInput = {});
    /// Calls onApplicationPause on every component of an active object.
    void broadcastApplicationPause(bool paused);
    /// Asks the application to stop after this frame.
    void requestQuit() { _quitRequested = true; }
    bool quitRequested() const { return _quitRequested; }
    /// Called by the application just before teardown (singletons stop handing out instances then).
    void onQuit(std::function<void()> hook) { _quitHooks.push_back(std::move(hook)); }

private:
    friend class GameObject;
    friend class Component;
    void registerComponent(Component& component);
    void requestDestroy(GameObject& object);
    void destroyNow(GameObject& object);
    void destroyComponentNow(Component& component);
    void runLateDestruction();
    void closeUpDestroyedSlots();
    /// Component::isActiveAndEnabled without the call, for the per-frame passes.
    static bool activeAndEnabled(const Component& c) {
        return c._owner && c._enabled && c._owner->activeInHierarchy();
    }
    /// Whether a search returns a component of the lookup.
    static bool found(const ComponentIndex::Entry& entry, bool includeInactive) {
        const Component& c = *entry.component;
        return !c._destroyRequested && !c._owner->_destroyRequested &&
               (includeInactive || c._owner->activeInHierarchy());
    }

    Clock _clock;
    Log _log;
    Trace _trace{_clock};
    Random _random;
    RoutineScheduler _routines{_clock, _log};
    TemplateLibrary _templates;
    // Objects and components in creation order. A destroyed one leaves an empty slot (found through its
    // index, so destruction costs no search); the end of a frame closes the gaps once there are enough.
    std::vector<std::unique_ptr<GameObject>> _objects;
    std::size_t _objectGaps = 0;
    std::uint64_t _nextObjectSerial = 0;
    std::uint64_t _nextComponentSerial = 0;
    // Components by type, for the searches.
    ComponentIndex _index{_objects};
    std::vector<Component*> _components;
    std::size_t _componentGaps = 0;
    // The components that may have per-frame work, in creation order (same gaps).
    std::vector<Component*> _updating;
    std::size_t _updatingGaps = 0;
    // Components not started yet, in creation order; handles, as a start callback may destroy any of them.
    std::vector<Ref<Component>> _pendingStart;
    std::vector<Ref<GameObject>> _pendingDestroy;
    std::vector<Ref<Component>> _pendingComponentDestroy;
    struct DelayedDestroy {
        Ref<GameObject> object;
        double remaining;
    };
    std::vector<DelayedDestroy> _delayedDestroy;
    std::vector<std::unique_ptr<FrameSystem>> _systems;
    std::vector<std::function<void()>> _quitHooks;
    bool _quitRequested = false;
    bool _tearingDown = false;
};

} // namespace kd
