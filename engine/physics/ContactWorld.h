// The scene's contact system: keeps one Box2D body per active collider, follows the transforms, finds new
// touches and tells the components about them in a fixed order. No physical response.
#pragma once

#include "engine/scene/FrameSystem.h"

#include <cstddef>
#include <memory>

namespace kd {

class Collider;
class Component;
class Scene;

/// Add one per scene before creating colliders: `scene.addSystem(std::make_unique<ContactWorld>())`.
///
/// In the Contacts phase of each frame whose scaled step is > 0 it copies every collider's world box into
/// Box2D, steps once and then dispatches the touches that began in that step:
/// - a touch between two solid colliders calls onCollisionEnter on the components of both colliders' objects
///   (and of their attached objects), each receiving the other collider, the point and its own normal;
///   solid boxes touch only when they really overlap or meet edge to edge (no skin: 0.005 apart is no touch);
/// - a touch where either collider is a trigger calls onTriggerEnter on both sides with the other collider;
/// - order: touches sorted by (earlier-registered collider, later-registered collider), where colliders rank
///   by when they first joined the world; within a touch the earlier collider's side hears first; within a
///   side, its own object's components in their order, then its attached object's (if different);
/// - every live component of those objects hears, enabled or not (a component decides itself whether it
///   acts); a callback is skipped when either collider has left the world (disabled, destroyed, object
///   deactivated or asked to be destroyed) or the receiving component is gone; an exception thrown by a
///   callback is logged as an error and dispatch goes on.
/// A collider component (not its object) asked to be destroyed stays in until the end of the frame.
/// While the time scale is 0 nothing is stepped: no touch begins or ends. Touches that would have begun then
/// are found on the first frame with time again, if the boxes still overlap; a touch only reports once, when
/// it begins (there are no stay or exit callbacks).
class ContactWorld final : public FrameSystem {
public:
    ContactWorld();
    ~ContactWorld() override;
    ContactWorld(const ContactWorld&) = delete;
    ContactWorld& operator=(const ContactWorld&) = delete;

    /// The scene's ContactWorld; throws std::logic_error when the scene has none.
    static ContactWorld& of(Scene& scene);

    /// Runs the contact step in the Contacts phase; other phases do nothing.
    void onPhase(FramePhase phase, Scene& scene) override;
    /// Drops a destroyed collider that is still registered.
    void onComponentDestroyed(Component& component) override;

    /// Number of colliders taking part in contacts now.
    std::size_t colliderCount() const;
    /// Number of colliders that were put in a new place (or changed shape, kind or filter) before the last
    /// step, and so were awake in it; the others slept through it.
    std::size_t placedInLastStep() const;
    /// True when Box2D holds a current touch between the two (as of the last step).
    bool touching(const Collider& a, const Collider& b) const;

private:
    friend class Collider;
    void add(Collider& collider);
    void remove(Collider& collider);

    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace kd
