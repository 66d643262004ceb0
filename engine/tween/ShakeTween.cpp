#include "engine/tween/ShakeTween.h"

#include "engine/core/Random.h"
#include "engine/scene/GameObject.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace kd::tween_detail {

Vec2 ShakePath::at(float u) const {
    u = std::clamp(u, 0.0f, 1.0f);
    const auto it = std::upper_bound(ends.begin(), ends.end(), u);
    if (it == ends.end()) return points.back();
    const std::size_t i = static_cast<std::size_t>(it - ends.begin());
    const float begin = i == 0 ? 0.0f : ends[i - 1];
    const float span = ends[i] - begin;
    const float f = span > 0.0f ? (u - begin) / span : 1.0f;
    const Vec2 a = points[i];
    const Vec2 b = points[i + 1];
    return {std::lerp(a.x, b.x, f), std::lerp(a.y, b.y, f)};
}

int shakeCount(float vibrato) {
    return vibrato >= 1.0f ? static_cast<int>(std::lround(vibrato)) : 1;
}

ShakePath buildShakePath(const ShakeSettings& s, Random& random) {
    // One segment out to each shake's offset, then one back to the start.
    const int n = shakeCount(s.vibrato) + 1;
    ShakePath path;
    path.points.reserve(static_cast<std::size_t>(n) + 1);
    path.ends.reserve(static_cast<std::size_t>(n));
    path.points.push_back({0.0f, 0.0f});

    // The run's random source gives the first direction only, one draw however many shakes there are, so
    // that a shake never shifts what the run draws after it; the later turns come from a generator seeded
    // by that draw.
    const float first = random.range(0.0f, 360.0f);
    Random turns(std::bit_cast<std::uint32_t>(first));

    const double totalWeight = s.fadeOut ? n * (n + 1) / 2.0 : static_cast<double>(n);
    double elapsedWeight = 0.0;
    float angle = first;
    for (int i = 0; i < n; ++i) {
        elapsedWeight += s.fadeOut ? i + 1 : 1;
        path.ends.push_back(i == n - 1 ? 1.0f : static_cast<float>(elapsedWeight / totalWeight));
        if (i == n - 1) {
            path.points.push_back({0.0f, 0.0f});
            break;
        }
        if (i > 0) angle = angle - 180.0f + turns.range(-s.randomness, s.randomness);
        const float magnitude =
            s.fadeOut ? s.strength - static_cast<float>(i) * s.strength / static_cast<float>(n) : s.strength;
        const float radians = angle * kDegToRad;
        path.points.push_back({std::cos(radians) * magnitude, std::sin(radians) * magnitude});
    }
    return path;
}

ShakeTween::ShakeTween(Transform& transform, const ShakeSettings& settings, Random& random, Ease ease)
    : Tween(&transform.gameObject(), settings.duration, ease), _transform(transform), _settings(settings),
      _random(random) {}

void ShakeTween::begin() {
    _from = _transform.localPosition();
    _path = buildShakePath(_settings, _random);
}

void ShakeTween::apply(float p) {
    const Vec2 offset = _path.at(p);
    Vec3 v{_from.x + offset.x, _from.y + offset.y, _from.z};
    if (_settings.snapping) {
        v.x = std::round(v.x);
        v.y = std::round(v.y);
    }
    _transform.setLocalPosition(v);
}

} // namespace kd::tween_detail
