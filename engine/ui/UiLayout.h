// Where interface objects are on the screen: each object's rectangle in its own space and the map to pixels.
#pragma once

#include "engine/render/Affine.h"

#include <optional>
#include <vector>

namespace kd {

class GameObject;
class Canvas;
class Scene;

/// An interface object's placement: its rectangle in local reference pixels (pivot at the origin, y up) and
/// the map from that space to screen pixels (origin top left, y down).
struct UiPlacement {
    Rect local;
    Affine toScreen;

    /// The four corners on screen: bottom-left, bottom-right, top-right, top-left (local order).
    void corners(Vec2 out[4]) const;
    /// The on-screen bounding box of the rectangle.
    Rect screenBounds() const;
    /// The rectangle's centre on screen.
    Vec2 screenCentre() const { return toScreen.apply(local.centre()); }
    /// True when the rectangle has a size on screen (false for a control scaled to nothing).
    bool hasSizeOnScreen() const {
        return local.w > 0.0f && local.h > 0.0f && toScreen.determinant() != 0.0f;
    }
    /// True when the screen point lies inside the (possibly turned) rectangle.
    bool containsScreenPoint(Vec2 screen) const;
};

/// The outermost Canvas above (or on) `object`, which lays it out and draws it; nullptr for a world object.
const Canvas* rootCanvas(const GameObject& object);

/// Every active interface object in drawing order: outermost enabled canvases by sortingOrder (ties in
/// creation order), each canvas's tree depth first, a parent before its children, siblings in order.
std::vector<const GameObject*> uiDrawOrder(const Scene& scene);

/// The placement of `object` on a screen of `screenSize`, or none when it is not under a Canvas.
std::optional<UiPlacement> uiPlacement(const GameObject& object, Vec2 screenSize);

/// The placement `object` has once shown: as uiPlacement(), but an axis scaled to nothing (a control shrunk
/// away, or waiting to pop in) counts at its full size.
std::optional<UiPlacement> uiPlacementAtRest(const GameObject& object, Vec2 screenSize);
/// As uiPlacementAtRest(), and a control scaled evenly below 1 (popping in or out: windows' controls rest at
/// their full size or larger) counts at its full size too.
std::optional<UiPlacement> uiPlacementGrown(const GameObject& object, Vec2 screenSize);

} // namespace kd
