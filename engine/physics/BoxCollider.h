// A rectangular collider: size and offset in its object's local space.
#pragma once

#include "engine/physics/Collider.h"

namespace kd {

class Transform;

/// An axis-aligned box in its object's local space; in the world it follows the object's position, z rotation
/// and scale (its parents' included). The default is a unit box centred on the object.
class BoxCollider final : public Collider {
public:
    BoxCollider() = default;
    /// A box of `size` (both sides > 0, otherwise std::invalid_argument) centred at local `offset`.
    explicit BoxCollider(Vec2 size, Vec2 offset = {});

    /// Width and height in local units, before the object's scale.
    Vec2 size() const { return _size; }
    /// Sets the size; both sides must be > 0 (std::invalid_argument otherwise).
    void setSize(Vec2 size);
    /// Centre of the box in the object's local space (scaled and rotated with it).
    Vec2 offset() const { return _offset; }
    void setOffset(Vec2 offset) { _offset = offset; }

    /// World centre = the object's transform applied to the offset; half extents = |size x world scale| / 2;
    /// rotation = the object's world z rotation.
    WorldBox worldBox() const override;
    /// The same box computed through the transform's own world queries (the reference the fast path above
    /// must match bit for bit; also used for chains deeper than it walks).
    static WorldBox worldBoxOf(const Transform& transform, Vec2 size, Vec2 offset);

private:
    Vec2 _size{1.0f, 1.0f};
    Vec2 _offset{};
};

} // namespace kd
