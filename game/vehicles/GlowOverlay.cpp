/*
 * Recolours a sprite each frame from a hue and a separately set alpha; update and setAlpha both
 * end in apply, so neither overwrites the other's part.
 */
#include "game/vehicles/GlowOverlay.h"

#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Scene.h"
#include "game/run/MotionSettings.h"

#include <algorithm>
#include <cmath>

namespace {
// A fully bright colour of hue h (0..1) with saturation s.
kd::Color hue(float h, float s) {
    // For h = 1/6 and s = 0.6, red and green come to 1 and blue to 0.4, a pale gold.
    auto channel = [&](float offset) {
        const float k = std::fmod(h * 6.0f + offset, 6.0f);
        const float c = 1.0f - std::clamp(std::min(k, 4.0f - k), 0.0f, 1.0f);
        return 1.0f - s * (1.0f - c);
    };
    return {channel(5.0f), channel(3.0f), channel(1.0f), 1.0f};
}
} // namespace

void GlowOverlay::setAlpha(float alpha) {
    _alpha = std::clamp(alpha, 0.0f, 1.0f);
    apply();
}

bool GlowOverlay::Steady() const {
    return ReducedMotionOn(Motion.get());
}

void GlowOverlay::update() {
    // The cycle test also keeps the division away from zero.
    if (!Steady() && CycleSeconds > 0.0f)
        _phase = std::fmod(_phase + scene().clock().deltaTime() / CycleSeconds, 1.0f);
    apply();
}

void GlowOverlay::apply() {
    if (!Sprite) return;
    kd::Color c = hue(Steady() ? SteadyHue : _phase, Saturation);
    c.a = _alpha;
    Sprite->setColor(c);
}
