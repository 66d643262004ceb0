#include "game/vehicles/Flicker.h"

#include "engine/core/Math.h"
#include "engine/scene/Scene.h"

#include <cmath>

void Flicker::update() {
    _time += scene().clock().deltaTime();
    // Two waves at an odd ratio never settle into a visible rhythm.
    const float w = 0.6f * std::sin(_time * Rate * 2.0f * kd::kPi) +
                    0.4f * std::sin(_time * Rate * 0.37f * 2.0f * kd::kPi);
    const float t = 0.5f + 0.5f * w;
    const kd::Vec3 s = transform().localScale();
    transform().setLocalScale({s.x, MinScaleY + (MaxScaleY - MinScaleY) * t, s.z});
}
