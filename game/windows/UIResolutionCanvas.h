// Fits the interface canvas to the screen's aspect ratio once at start.
#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

/// Sits on the interface canvas with its scaler: on screens narrower than 9:16 the reference height grows so
/// the layout keeps its 720 reference pixels of width.
class UIResolutionCanvas : public kd::Component {
public:
    void start() override;

    /// The reference resolution for a screen of `width` x `height` pixels, starting from `reference`.
    static kd::Vec2 ReferenceResolutionFor(kd::Vec2 reference, int width, int height);
};
