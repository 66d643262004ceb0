// The interface canvas (a screen-space overlay drawn over the world) and its scaler to a reference
// resolution.
#pragma once

#include "engine/core/Math.h"
#include "engine/render/Affine.h"
#include "engine/scene/Component.h"

namespace kd {

/// The root of an interface tree: its descendants are laid out in reference pixels and drawn over the world,
/// children after their parents, siblings in order. Canvases draw in sortingOrder (higher on top).
class Canvas : public Component {
public:
    int sortingOrder = 0;
    /// Lays the tree out inside the screen's safe area (clear of notches and the home indicator) rather than
    /// over the whole screen. Backgrounds that must reach the edges use RectTransform::bleedToScreenEdge.
    bool fitSafeArea = false;

    /// The nearest Canvas on `object` or its parents, or nullptr for a world object.
    static Canvas* of(const GameObject& object);
};

/// Scales a canvas so that a layout made for `referenceResolution` fits the screen.
/// scale = 2^lerp(log2(screenW / refW), log2(screenH / refH), matchWidthOrHeight).
class CanvasScaler : public Component {
public:
    /// The layout's size in reference pixels.
    Vec2 referenceResolution{720.0f, 1280.0f};
    /// 0 fits the width, 1 fits the height, between blends the two (logarithmically).
    float matchWidthOrHeight = 1.0f;

    /// Screen pixels per reference pixel on a screen of `screenSize` pixels.
    float scaleFactor(Vec2 screenSize) const;
};

/// The canvas's size in reference pixels on a screen of `screenSize` (the screen divided by the scale factor;
/// without a scaler the scale is 1).
Vec2 canvasSize(const Canvas& canvas, Vec2 screenSize);
/// Screen pixels per reference pixel of `canvas` (1 without a scaler).
float canvasScale(const Canvas& canvas, Vec2 screenSize);
/// The part of a screen of `screenSize` that `canvas` lays its tree out in (x, y from the top left): the
/// whole screen, or the scene screen's safe rectangle when the canvas fits the safe area.
Rect canvasArea(const Canvas& canvas, Vec2 screenSize);

} // namespace kd
