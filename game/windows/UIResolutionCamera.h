// Fits the orthographic game camera to the screen's aspect ratio once at start.
#pragma once

#include "engine/scene/Component.h"

/// Sits on the game camera. Screens at least as wide as 9:16 keep the 12.8-unit visible height (and show more
/// width); narrower ones keep the 7.2-unit visible width (and show more height).
class UIResolutionCamera : public kd::Component {
public:
    void start() override;

    /// The orthographic size for a screen of `width` x `height` pixels.
    static float OrthographicSizeFor(int width, int height);
};
