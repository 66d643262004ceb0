// Placement of a scene object: local position, rotation about z (degrees) and scale, and the world placement
// that follows from the parents.
#pragma once

#include "engine/core/Math.h"

namespace kd {

class GameObject;

/// A 2D affine placement with depth; world values are computed from the parent chain on demand.
class Transform {
public:
    explicit Transform(GameObject& owner) : _owner(owner) {}

    GameObject& gameObject() const { return _owner; }
    /// The parent's transform, or nullptr at the root.
    Transform* parent() const;

    Vec3 localPosition() const { return _localPosition; }
    void setLocalPosition(Vec3 p) { _localPosition = p; }
    /// Local rotation about z in degrees (counter-clockwise).
    float localEulerZ() const { return _localEulerZ; }
    void setLocalEulerZ(float degrees) { _localEulerZ = degrees; }
    Vec3 localScale() const { return _localScale; }
    void setLocalScale(Vec3 s) { _localScale = s; }

    /// World position (x, y through the parents' placement; z as the sum of depths).
    Vec3 position() const;
    /// Moves the object so that its world position becomes `p`.
    void setPosition(Vec3 p);
    /// World rotation about z in degrees: the sum of the local rotations up the chain.
    float eulerZ() const;
    void setEulerZ(float degrees);
    /// World scale: the product of the local scales up the chain.
    Vec3 lossyScale() const;

    /// A point in this object's local space, in world space.
    Vec3 transformPoint(Vec3 local) const;
    /// A world point in this object's local space.
    Vec3 inverseTransformPoint(Vec3 world) const;

private:
    GameObject& _owner;
    Vec3 _localPosition{};
    float _localEulerZ = 0.0f;
    Vec3 _localScale{1.0f, 1.0f, 1.0f};
};

} // namespace kd
