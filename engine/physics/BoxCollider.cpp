#include "engine/physics/BoxCollider.h"

#include "engine/scene/Transform.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace kd {

namespace {
void checkSize(Vec2 size) {
    if (!(size.x > 0.0f) || !(size.y > 0.0f) || !std::isfinite(size.x) || !std::isfinite(size.y)) {
        throw std::invalid_argument("box collider size must be positive, got " + std::to_string(size.x) +
                                    " x " + std::to_string(size.y));
    }
}
} // namespace

BoxCollider::BoxCollider(Vec2 size, Vec2 offset) : _size(size), _offset(offset) {
    checkSize(size);
}

void BoxCollider::setSize(Vec2 size) {
    checkSize(size);
    _size = size;
}

WorldBox BoxCollider::worldBox() const {
    // The contact world asks every collider every frame, so this walks the parent chain once for the centre,
    // the scale and the rotation together, and skips the sine and cosine of unturned transforms (most of
    // them). The arithmetic is Transform's own (transformPoint, lossyScale, eulerZ), term for term and in the
    // same order, so the box is bit for bit the one those give.
    constexpr std::size_t MaxDepth = 16;
    const Transform* chain[MaxDepth]; // the collider's transform first, then its parents
    std::size_t depth = 0;
    for (const Transform* t = &transform(); t; t = t->parent()) {
        if (depth == MaxDepth) return worldBoxOf(transform(), _size, _offset);
        chain[depth++] = t;
    }
    float x = _offset.x, y = _offset.y;
    for (std::size_t i = 0; i < depth; ++i) {
        const Transform& t = *chain[i];
        const float rad = t.localEulerZ() * kDegToRad;
        // sin(+-0) is +-0 and cos(0) is 1 exactly, so the shortcut changes no bit.
        const float c = rad == 0.0f ? 1.0f : std::cos(rad);
        const float s = rad == 0.0f ? rad : std::sin(rad);
        const Vec3 scale = t.localScale();
        const Vec3 at = t.localPosition();
        const float sx = x * scale.x;
        const float sy = y * scale.y;
        x = at.x + c * sx - s * sy;
        y = at.y + s * sx + c * sy;
    }
    Vec3 scale = chain[depth - 1]->localScale();
    float eulerZ = chain[depth - 1]->localEulerZ();
    for (std::size_t i = depth - 1; i-- > 0;) {
        const Vec3 local = chain[i]->localScale();
        scale = {scale.x * local.x, scale.y * local.y, scale.z * local.z};
        eulerZ = eulerZ + chain[i]->localEulerZ();
    }
    WorldBox box;
    box.center = {x, y};
    box.halfExtents = {std::fabs(_size.x * scale.x) * 0.5f, std::fabs(_size.y * scale.y) * 0.5f};
    box.eulerZ = eulerZ;
    return box;
}

WorldBox BoxCollider::worldBoxOf(const Transform& t, Vec2 size, Vec2 offset) {
    const Vec3 scale = t.lossyScale();
    WorldBox box;
    box.center = t.transformPoint({offset.x, offset.y, 0.0f}).xy();
    box.halfExtents = {std::fabs(size.x * scale.x) * 0.5f, std::fabs(size.y * scale.y) * 0.5f};
    box.eulerZ = t.eulerZ();
    return box;
}

} // namespace kd
