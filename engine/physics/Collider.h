// Colliders on scene objects and the solid-contact record their owners receive: the shared part of every
// collider shape (trigger flag, layer filtering, who hears its contacts).
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/scene/Component.h"

#include <cstdint>
#include <string>

namespace kd {

class ContactWorld;
class GameObject;

/// One solid contact as its receiver sees it; valid only during the onCollisionEnter call.
struct Collision {
    /// The other collider of the contact (never the receiver's own).
    Collider* collider = nullptr;
    /// World contact point: the average of the contact's manifold points.
    Vec2 point{};
    /// Unit normal pointing from the other collider towards the receiver (struck from below: negative y).
    Vec2 normal{};
};

/// A box (or later other shape) in world space: centre, half extents along its own axes, rotation.
struct WorldBox {
    Vec2 center{};
    Vec2 halfExtents{};
    /// Counter-clockwise rotation about z in degrees.
    float eulerZ = 0.0f;
};

/// Base of collider components. Contacts need a ContactWorld system in the scene; a collider takes part in
/// contacts while it is enabled and its object is active in the hierarchy and not asked to be destroyed.
/// Contacts never move anything: the game moves every object itself.
class Collider : public Component {
public:
    /// Every layer: the default collision mask.
    static constexpr std::uint32_t AllLayers = 0xFFFFFFFFu;

    ~Collider() override;

    /// True when the collider is a trigger: its touches are trigger entries, never solid contacts.
    bool isTrigger() const { return _isTrigger; }
    /// Switches between solid and trigger at run time; a touch already going on keeps going and is not
    /// reported again, the next touch is reported as the new kind.
    void setTrigger(bool trigger) { _isTrigger = trigger; }

    /// The layers (bit i = layer i) this collider can touch; a pair touches only when each one's mask holds
    /// the other's object's layer (GameObject::layer, 0..31). Takes effect from the next contact step.
    std::uint32_t collisionMask() const { return _collisionMask; }
    void setCollisionMask(std::uint32_t layers) { _collisionMask = layers; }

    /// The tag of the collider's own object.
    const std::string& tag() const;

    /// The object whose components hear this collider's contacts besides its own object: the one set with
    /// setAttachedObject, otherwise (or once that one is destroyed) the collider's own object.
    GameObject& attachedObject() const;
    /// Makes `receiver` (e.g. a car's root, for a collider on a child) hear this collider's contacts too;
    /// nullptr goes back to the own object. Colliders with the same attached object never touch each other.
    void setAttachedObject(GameObject* receiver);

    /// True while the collider is registered with the scene's ContactWorld (enabled and active).
    bool inContactWorld() const { return _world != nullptr; }

    /// The collider's shape in world space now, following its object's world position, rotation and scale.
    virtual WorldBox worldBox() const = 0;

    /// Checks that the scene has a ContactWorld; throws std::logic_error naming the object otherwise.
    void awake() final;
    /// Joins the scene's ContactWorld (throws std::logic_error when there is none).
    void onEnable() final;
    /// Leaves the ContactWorld: no contact of it is reported any more.
    void onDisable() final;

private:
    friend class ContactWorld;
    ContactWorld* _world = nullptr;  // set by ContactWorld while registered
    std::uint64_t _serial = 0;       // order of first registration; fixes the dispatch order
    std::uint64_t _registration = 0; // changes on every registration, so stale queued touches are dropped
    bool _isTrigger = false;
    std::uint32_t _collisionMask = AllLayers;
    Ref<GameObject> _attached;
};

} // namespace kd
