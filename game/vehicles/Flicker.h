// A flame's flicker: its object's y scale wavers between two bounds.
#pragma once

#include "engine/scene/Component.h"

/// Scales its object along y between MinScaleY and MaxScaleY with an irregular beat (scaled time).
class Flicker : public kd::Component {
public:
    float MinScaleY = 0.85f;
    float MaxScaleY = 1.1f;
    /// Beats per second of the faster wave.
    float Rate = 11.0f;

    void update() override;

private:
    float _time = 0.0f;
};
