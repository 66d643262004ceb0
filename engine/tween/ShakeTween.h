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
    float vibrato = 10.0f;    ///< the number of shakes over the duration
    float randomness = 90.0f; ///< degrees each direction may stray from the reverse of the last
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

/// The number of shakes of a shake with `vibrato`: vibrato rounded, at least 1.
int shakeCount(float vibrato);

/// Builds the path of a shake: vibrato is the number of shakes over the whole duration.
/// n = shakeCount(vibrato) + 1 segments, one out to each shake's offset and the last back to the start;
/// with fade-out segment i lasts in proportion to (i + 1), else all last the same;
/// a0 = U(0, 360) (the one draw from `random`), a_i = a_(i-1) - 180 + U(-randomness, randomness) drawn from
/// a generator seeded by a0; offset i = (cos a_i, sin a_i) * m_i with m_i = strength, less strength / n per
/// segment with fade-out; the last offset is 0.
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
