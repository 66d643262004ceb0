// The position shake: a zig-zag of random offsets around the start position (private to the tween engine).
#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Tween.h"

#include <vector>

namespace kd {
class Random;
}

namespace kd::tween_detail {

/// The parameters of one shake, as given to TweenEngine::shakePosition.
struct ShakeSettings {
    float duration = 0.0f;
    float strength = 0.0f;
    float vibrato = 10.0f;
    float randomness = 90.0f;
    bool snapping = false;
    bool fadeOut = true;
};

/// The path of one shake: offsets from the start and the normalised time (0..1) at which each is reached.
struct ShakePath {
    std::vector<Vec2> points; ///< points[0] = (0, 0), then the offset reached at the end of each segment
    std::vector<float> ends;  ///< ends[i]: the end of segment i as a fraction of the whole; the last is 1
    /// The offset at normalised time `u` (0..1), moving linearly within a segment.
    Vec2 at(float u) const;
};

/// Builds the path of a shake, drawing its directions from `random`:
/// n = max(2, int(vibrato * duration)) segments; with fade-out segment i lasts in proportion to (i + 1);
/// a0 = U(0, 360), a_i = a_(i-1) - 180 + U(-randomness, randomness) (n - 1 draws in all);
/// offset i = (cos a_i, sin a_i) * m_i with m_i = strength, less strength / n per segment with fade-out;
/// the last offset is 0.
ShakePath buildShakePath(const ShakeSettings& settings, Random& random);

/// Shakes a transform's local position around where it was when the shake started.
class ShakeTween final : public Tween {
public:
    ShakeTween(Transform& transform, const ShakeSettings& settings, Random& random, Ease ease);

private:
    void begin() override;
    void apply(float p) override;

    Transform& _transform;
    ShakeSettings _settings;
    Random& _random;
    Vec3 _from{};
    ShakePath _path;
};

} // namespace kd::tween_detail
