// The base of every behaviour attached to a scene object: creation, start, per-frame, contact and
// destruction callbacks, and the routines it owns.
#pragma once

#include "engine/core/Object.h"
#include "engine/routines/Routine.h"

#include <cstdint>
#include <memory>

namespace kd {

class GameObject;
class Scene;
class Transform;
class Collider;
struct Collision;
struct ComponentType;

/// A component lives on one scene object; the scene calls its callbacks in the order of one frame.
class Component : public Object, public std::enable_shared_from_this<Component> {
public:
    Component() = default;
    ~Component() override = default;

    /// The object it lives on; throws once the component is destroyed (a late message may still reach it).
    GameObject& gameObject() const;
    Transform& transform() const;
    Scene& scene() const;

    /// Whether this component wants its per-frame callbacks (its object must be active as well).
    bool enabled() const { return _enabled; }
    void setEnabled(bool on);
    /// Enabled and on an object active in the hierarchy.
    bool isActiveAndEnabled() const;

    /// Creation callback: runs once as soon as the component is added, whatever the object's active state.
    virtual void awake() {}
    /// Runs once, before the first update in which the component is active and enabled.
    virtual void start() {}
    /// Per-frame callback while active and enabled. A component that does not override it is called once and
    /// then left out of the per-frame pass.
    virtual void update();
    /// Runs when the component becomes active and enabled, and when it stops being so.
    virtual void onEnable() {}
    virtual void onDisable() {}
    /// Destruction callback: the component's routines are already stopped.
    virtual void onDestroy() {}
    /// A solid contact began between one of this object's colliders and another.
    virtual void onCollisionEnter(const Collision&) {}
    /// Another collider entered a trigger of this object, or this object's collider entered another's
    /// trigger.
    virtual void onTriggerEnter(Collider&) {}
    /// The application went to the background (true) or came back (false).
    virtual void onApplicationPause(bool) {}

    /// Starts a routine owned by this component; it runs to its first wait at once.
    RoutineHandle startRoutine(Routine routine);
    /// Stops one of this component's routines.
    void stopRoutine(RoutineHandle handle);
    /// Stops every routine of this component.
    void stopAllRoutines();

private:
    friend class GameObject;
    friend class Scene;
    friend class ComponentIndex;
    GameObject* _owner = nullptr;
    ComponentType* _type = nullptr; // what the scene's lookup knows of its dynamic type
    std::uint64_t _serial = 0;      // creation order in the scene
    bool _enabled = true;
    bool _started = false;
    bool _destroyRequested = false;
    bool _wasActive = false;
    std::size_t _sceneSlot = 0;  // index in the scene's component list
    std::size_t _updateSlot = 0; // index in the scene's per-frame list
    bool _hasUpdate = true;      // false once the base update() ran: nothing to do each frame
};

} // namespace kd
