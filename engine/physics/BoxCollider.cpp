#include "engine/physics/BoxCollider.h"

#include "engine/scene/Transform.h"

#include <cmath>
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
    const Transform& t = transform();
    const Vec3 scale = t.lossyScale();
    WorldBox box;
    box.center = t.transformPoint({_offset.x, _offset.y, 0.0f}).xy();
    box.halfExtents = {std::fabs(_size.x * scale.x) * 0.5f, std::fabs(_size.y * scale.y) * 0.5f};
    box.eulerZ = t.eulerZ();
    return box;
}

} // namespace kd
