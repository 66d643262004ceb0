// Value tweens through a getter and a setter, and the interpolation of the value types they support.
#pragma once

#include "engine/core/Math.h"
#include "engine/tween/Tween.h"

#include <cmath>
#include <functional>
#include <utility>

namespace kd {

/// How a tweenable value type interpolates and adds (for relative end values). Specialised for float, int,
/// Vec2, Vec3 and Color; exact at p = 0 and p = 1.
template <class V> struct TweenLerp;

template <> struct TweenLerp<float> {
    static float lerp(float a, float b, float p) { return std::lerp(a, b, p); }
    static float add(float a, float b) { return a + b; }
};

/// Ints interpolate as reals and round to the nearest whole number (counters count through every value).
template <> struct TweenLerp<int> {
    static int lerp(int a, int b, float p) {
        return static_cast<int>(
            std::lround(std::lerp(static_cast<double>(a), static_cast<double>(b), static_cast<double>(p))));
    }
    static int add(int a, int b) { return a + b; }
};

template <> struct TweenLerp<Vec2> {
    static Vec2 lerp(Vec2 a, Vec2 b, float p) { return {std::lerp(a.x, b.x, p), std::lerp(a.y, b.y, p)}; }
    static Vec2 add(Vec2 a, Vec2 b) { return a + b; }
};

template <> struct TweenLerp<Vec3> {
    static Vec3 lerp(Vec3 a, Vec3 b, float p) {
        return {std::lerp(a.x, b.x, p), std::lerp(a.y, b.y, p), std::lerp(a.z, b.z, p)};
    }
    static Vec3 add(Vec3 a, Vec3 b) { return a + b; }
};

template <> struct TweenLerp<Color> {
    static Color lerp(Color a, Color b, float p) {
        return {std::lerp(a.r, b.r, p), std::lerp(a.g, b.g, p), std::lerp(a.b, b.b, p),
                std::lerp(a.a, b.a, p)};
    }
    static Color add(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
};

/// A tween of any value reached through a getter (read once, when the tween starts) and a setter (called
/// every frame it runs). The getter and setter are only called while the bound target is alive.
template <class V> class ValueTween final : public Tween {
public:
    ValueTween(const Object* target, std::function<V()> getter, std::function<void(V)> setter, V to,
               double duration, Ease ease)
        : Tween(target, duration, ease), _getter(std::move(getter)), _setter(std::move(setter)), _to(to) {}

    /// The start value read when the tween started (meaningless before).
    V from() const { return _from; }
    /// The end value (after adding the start value for relative tweens, once started).
    V to() const { return _to; }

private:
    void begin() override {
        _from = _getter();
        if (relative()) _to = TweenLerp<V>::add(_from, _to);
    }
    void apply(float p) override { _setter(TweenLerp<V>::lerp(_from, _to, p)); }

    std::function<V()> _getter;
    std::function<void(V)> _setter;
    V _from{};
    V _to{};
};

} // namespace kd
