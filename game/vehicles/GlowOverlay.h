// The invincibility glow: an overlay sprite with an alpha from 0 to 1 whose tint cycles through bright
// colours.
#pragma once

#include "engine/scene/Component.h"

namespace kd {
class SpriteRenderer;
}

/// Drives the colour of `Sprite`: a hue that goes round the colour wheel, times the overlay's alpha.
class GlowOverlay : public kd::Component {
public:
    /// The overlay's sprite (white art, so that the tint shows as is).
    kd::SpriteRenderer* Sprite = nullptr;
    /// Seconds for one trip round the colour wheel (scaled time).
    float CycleSeconds = 1.2f;
    /// How much colour the tint carries: 0 white, 1 fully saturated.
    float Saturation = 0.6f;

    /// The overlay's alpha, 0..1.
    float alpha() const { return _alpha; }
    /// Sets the alpha (clamped to 0..1) and shows it at once.
    void setAlpha(float alpha);

    void update() override;

private:
    void apply();
    float _alpha = 1.0f;
    float _phase = 0.0f; // 0..1 round the wheel
};
