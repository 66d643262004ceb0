#include "engine/ui/Canvas.h"

#include "engine/scene/GameObject.h"

#include <cmath>

namespace kd {

Canvas* Canvas::of(const GameObject& object) {
    for (const GameObject* o = &object; o; o = o->parent()) {
        if (auto* canvas = o->getComponent<Canvas>()) return canvas;
    }
    return nullptr;
}

float CanvasScaler::scaleFactor(Vec2 screenSize) const {
    const float logWidth = std::log2(screenSize.x / referenceResolution.x);
    const float logHeight = std::log2(screenSize.y / referenceResolution.y);
    return std::exp2(logWidth + (logHeight - logWidth) * matchWidthOrHeight);
}

float canvasScale(const Canvas& canvas, Vec2 screenSize) {
    const auto* scaler = canvas.gameObject().getComponent<CanvasScaler>();
    return scaler ? scaler->scaleFactor(screenSize) : 1.0f;
}

Vec2 canvasSize(const Canvas& canvas, Vec2 screenSize) {
    const float scale = canvasScale(canvas, screenSize);
    return {screenSize.x / scale, screenSize.y / scale};
}

} // namespace kd
