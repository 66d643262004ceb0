// A 2D affine map (rotation, scale, translation) used to place sprites and interface rectangles.
#pragma once

#include "engine/core/Math.h"

#include <cmath>

namespace kd {

/// x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Affine {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;

    /// Applies the map to a point.
    constexpr Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    /// This map after `inner` (first inner, then this).
    constexpr Affine operator*(const Affine& inner) const {
        return {a * inner.a + c * inner.b,        b * inner.a + d * inner.b,
                a * inner.c + c * inner.d,        b * inner.c + d * inner.d,
                a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
    }
    constexpr float determinant() const { return a * d - b * c; }
    /// The inverse map; a degenerate map (determinant 0) yields the zero map.
    Affine inverse() const {
        const float det = determinant();
        if (det == 0.0f) return {0, 0, 0, 0, 0, 0};
        const float inv = 1.0f / det;
        return {d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv};
    }
    static constexpr Affine translation(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
    static constexpr Affine scaling(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
    /// Counter-clockwise rotation by `degrees` (in a y-up space).
    static Affine rotation(float degrees) {
        const float r = degrees * kDegToRad;
        const float cs = std::cos(r), sn = std::sin(r);
        return {cs, sn, -sn, cs, 0, 0};
    }
    /// Translation * rotation * scale, the placement of an object in its parent.
    static Affine trs(Vec2 t, float degrees, Vec2 s) {
        return translation(t) * rotation(degrees) * scaling(s);
    }
};

/// An axis-aligned rectangle: min corner and size.
struct Rect {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;

    constexpr Vec2 min() const { return {x, y}; }
    constexpr Vec2 max() const { return {x + w, y + h}; }
    constexpr Vec2 centre() const { return {x + w * 0.5f, y + h * 0.5f}; }
    /// True when `p` lies inside (min edges inclusive, max edges exclusive).
    constexpr bool contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    constexpr bool operator==(const Rect&) const = default;
};

} // namespace kd
