#include "engine/ui/Canvas.h"

#include "engine/render/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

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

Rect canvasArea(const Canvas& canvas, Vec2 screenSize) {
    if (canvas.fitSafeArea) {
        // The insets belong to the scene's screen; a drawing at another size (a thumbnail) has none.
        const Screen* screen = canvas.gameObject().scene().system<Screen>();
        if (screen && screen->size() == screenSize && !screen->safeArea().none()) return screen->safeRect();
    }
    return {0.0f, 0.0f, screenSize.x, screenSize.y};
}

Vec2 canvasSize(const Canvas& canvas, Vec2 screenSize) {
    const float scale = canvasScale(canvas, screenSize);
    return {screenSize.x / scale, screenSize.y / scale};
}

} // namespace kd
