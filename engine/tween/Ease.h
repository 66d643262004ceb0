// Easing curves of the tween engine: map a leg's linear progress 0..1 to the eased progress.
#pragma once

namespace kd {

/// The easing curves tweens can use; a tween that names none takes the engine's default (out-quad).
enum class Ease {
    Linear,    ///< t
    InQuad,    ///< t^2
    OutQuad,   ///< 1-(1-t)^2
    InOutQuad, ///< t<0.5 ? 2t^2 : 1-(2-2t)^2/2
    InCubic,   ///< t^3
    OutCubic,  ///< 1-(1-t)^3
    InBack,    ///< (s+1)t^3 - s t^2, s = 1.70158 (dips below 0 first)
    OutBack,   ///< 1+(s+1)(t-1)^3+s(t-1)^2, s = 1.70158 (peaks at about 1.10 near t = 0.58)
};

/// The eased progress of `ease` at linear progress `t` (clamped to 0..1); exactly 0 at t = 0 and 1 at t = 1.
float evaluateEase(Ease ease, float t);

/// The ease's name as written in code ("OutQuad"), for messages and tests.
const char* easeName(Ease ease);

} // namespace kd
