#include "engine/ui/RectTransform.h"

#include "engine/scene/Transform.h"

namespace kd {

Vec2 RectTransform::anchoredPosition() const {
    return transform().localPosition().xy();
}

void RectTransform::setAnchoredPosition(Vec2 p) {
    const Vec3 local = transform().localPosition();
    transform().setLocalPosition({p.x, p.y, local.z});
}

} // namespace kd
