// Placement of an interface object inside its parent's rectangle: anchors, pivot and size, in reference
// pixels.
#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace kd {

/// Anchors are fractions of the parent's rectangle (0,0 bottom left .. 1,1 top right). The object's rectangle
/// spans the anchors plus sizeDelta; its pivot sits at the anchors' pivot point plus the anchored position,
/// which is the object's Transform local position (x, y in reference pixels), so moves and tweens of the
/// Transform move it. The Transform's rotation and scale turn and scale the rectangle about the pivot.
/// An interface object without a RectTransform fills its parent's rectangle (anchors 0..1, size delta 0).
class RectTransform : public Component {
public:
    RectTransform() = default;
    /// A fixed-size box: both anchors at `anchor`, pivot at `pivot`, size `size`.
    RectTransform(Vec2 anchor, Vec2 size, Vec2 pivotAt = {0.5f, 0.5f})
        : anchorMin(anchor), anchorMax(anchor), pivot(pivotAt), sizeDelta(size) {}

    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    /// The size added to the span of the anchors (for equal anchors: the size itself).
    Vec2 sizeDelta{100.0f, 100.0f};

    /// The Transform's local x, y.
    Vec2 anchoredPosition() const;
    /// Sets the Transform's local x, y (keeps its z).
    void setAnchoredPosition(Vec2 p);
    /// Stretches over the whole parent rectangle (anchors 0..1, size delta 0).
    void stretch() {
        anchorMin = {0.0f, 0.0f};
        anchorMax = {1.0f, 1.0f};
        sizeDelta = {0.0f, 0.0f};
    }
};

/// Common anchors for portrait layouts.
namespace anchor {
inline constexpr Vec2 TopLeft{0.0f, 1.0f}, Top{0.5f, 1.0f}, TopRight{1.0f, 1.0f};
inline constexpr Vec2 Left{0.0f, 0.5f}, Center{0.5f, 0.5f}, Right{1.0f, 0.5f};
inline constexpr Vec2 BottomLeft{0.0f, 0.0f}, Bottom{0.5f, 0.0f}, BottomRight{1.0f, 0.0f};
} // namespace anchor

} // namespace kd
