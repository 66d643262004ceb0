// The invincibility glow: an overlay sprite with an alpha from 0 to 1 whose tint cycles through bright
// colours, or holds one gold tint when the player asked for reduced motion.
#pragma once

#include "engine/scene/Component.h"

#include <memory>

namespace kd {
class SpriteRenderer;
}
class MotionSettings;

/// Drives the colour of `Sprite`: a hue that goes round the colour wheel, times the overlay's alpha.
class GlowOverlay : public kd::Component {
public:
    /// The overlay's sprite (white art, so that the tint shows as is).
    kd::SpriteRenderer* Sprite = nullptr;
    /// Seconds for one trip round the colour wheel (scaled time).
    float CycleSeconds = 1.2f;
    /// How much colour the tint carries: 0 white, 1 fully saturated.
    float Saturation = 0.6f;
    /// Where the reduced-motion option is read each frame; none: the glow always cycles and pulses.
    std::shared_ptr<const MotionSettings> Motion;

    /// The hue (0..1 round the wheel) a steady glow holds: gold.
    static constexpr float SteadyHue = 1.0f / 6.0f;

    /// True while the glow must hold still (reduced motion on): one tint, and its owner does not pulse it.
    bool Steady() const;

    /// The overlay's alpha, 0..1.
    float alpha() const { return _alpha; }
    /// Sets the alpha (clamped to 0..1) and shows it at once.
    void setAlpha(float alpha);

    /// Advances the tint round the colour wheel, or holds the steady hue.
    void update() override;

private:
    void apply();
    float _alpha = 1.0f;
    float _phase = 0.0f; // 0..1 round the wheel
};
