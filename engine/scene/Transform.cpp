/*
 * Maps points, rotation and scale between local and world space by recursing through the parents
 * up to the root. Nothing is cached, so a query sees the ancestors' current values and costs one
 * step for each. The world setters convert into the parent's frame and store a local value.
 */
#include "engine/scene/Transform.h"

#include "engine/scene/GameObject.h"

#include <cmath>

namespace kd {

Transform* Transform::parent() const {
    GameObject* p = _owner.parent();
    return p ? &p->transform() : nullptr;
}

// Scales, rotates, then translates; depth is just added. With position (10, 0), 90 degrees and
// scale 2, local (1, 0) becomes (2, 0), then (0, 2), then (10, 2).
Vec3 Transform::transformPoint(Vec3 local) const {
    const float rad = _localEulerZ * kDegToRad;
    const float c = std::cos(rad);
    const float s = std::sin(rad);
    const float sx = local.x * _localScale.x;
    const float sy = local.y * _localScale.y;
    const Vec3 inParent{_localPosition.x + c * sx - s * sy, _localPosition.y + s * sx + c * sy,
                        _localPosition.z + local.z};
    const Transform* p = parent();
    return p ? p->transformPoint(inParent) : inParent;
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    const Transform* p = parent();
    const Vec3 inParent = p ? p->inverseTransformPoint(world) : world;
    const float dx = inParent.x - _localPosition.x;
    const float dy = inParent.y - _localPosition.y;
    const float rad = -_localEulerZ * kDegToRad;
    const float c = std::cos(rad);
    const float s = std::sin(rad);
    const float rx = c * dx - s * dy;
    const float ry = s * dx + c * dy;
    // A zero scale flattens its axis and has no inverse, so that coordinate comes back as 0
    // instead of infinity or NaN.
    return {_localScale.x != 0.0f ? rx / _localScale.x : 0.0f,
            _localScale.y != 0.0f ? ry / _localScale.y : 0.0f, inParent.z - _localPosition.z};
}

Vec3 Transform::position() const {
    const Transform* p = parent();
    return p ? p->transformPoint(_localPosition) : _localPosition;
}

void Transform::setPosition(Vec3 world) {
    const Transform* p = parent();
    _localPosition = p ? p->inverseTransformPoint(world) : world;
}

float Transform::eulerZ() const {
    const Transform* p = parent();
    return p ? p->eulerZ() + _localEulerZ : _localEulerZ;
}

void Transform::setEulerZ(float degrees) {
    const Transform* p = parent();
    // The difference is not wrapped: world 10 under a parent at 350 stores -340.
    _localEulerZ = p ? degrees - p->eulerZ() : degrees;
}

Vec3 Transform::lossyScale() const {
    const Transform* p = parent();
    if (!p) return _localScale;
    const Vec3 ps = p->lossyScale();
    return {ps.x * _localScale.x, ps.y * _localScale.y, ps.z * _localScale.z};
}

} // namespace kd
