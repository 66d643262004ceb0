/*
 * Adapts the canvas scaler's reference resolution to the shape of the area the canvas covers. At
 * start that area comes from the Canvas, or is the full screen when the object has none, and
 * ReferenceResolutionFor turns it and the scaler's current reference into the new one.
 */
#include "game/windows/UIResolutionCanvas.h"

#include "engine/render/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"

#include <stdexcept>

kd::Vec2 UIResolutionCanvas::ReferenceResolutionFor(kd::Vec2 reference, int width, int height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // A 1080 x 2400 area gives 576, below 720, so a 720 x 1280 reference becomes 720 x 1600.
    if (w * 1280.0f / h < 720.0f) return {reference.x, h * 720.0f / w};
    return reference;
}

void UIResolutionCanvas::start() {
    auto* scaler = gameObject().getComponent<kd::CanvasScaler>();
    if (!scaler) throw std::logic_error("UIResolutionCanvas must sit on a canvas with a scaler");
    const kd::Screen& screen = kd::Screen::of(scene());
    // A canvas fitted to the safe area is shaped by that area, not the whole screen.
    const auto* canvas = gameObject().getComponent<kd::Canvas>();
    const kd::Rect area = canvas ? kd::canvasArea(*canvas, screen.size())
                                 : kd::Rect{0.0f, 0.0f, screen.size().x, screen.size().y};
    scaler->referenceResolution = ReferenceResolutionFor(scaler->referenceResolution,
                                                         static_cast<int>(area.w), static_cast<int>(area.h));
}
