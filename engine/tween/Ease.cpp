/*
 * Turns a leg's linear progress into eased progress with one closed formula per curve, and gives
 * each curve a printable name. Both functions are plain switches over the enum and keep no state.
 */
#include "engine/tween/Ease.h"

namespace kd {

namespace {
// Sets how far the two Back curves leave 0..1: at t = 0.5 InBack gives about -0.088 and OutBack
// about 1.088.
constexpr float kBackOvershoot = 1.70158f;
} // namespace

// The negated comparison also sends a NaN progress to 0.
float evaluateEase(Ease ease, float t) {
    // The ends are exact whatever rounding the curve has in between.
    if (!(t > 0.0f)) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    switch (ease) {
    case Ease::Linear:
        return t;
    case Ease::InQuad:
        return t * t;
    case Ease::OutQuad:
        return 1.0f - (1.0f - t) * (1.0f - t);
    case Ease::InOutQuad:
        if (t < 0.5f) return 2.0f * t * t;
        return 1.0f - (2.0f - 2.0f * t) * (2.0f - 2.0f * t) / 2.0f;
    case Ease::InCubic:
        return t * t * t;
    case Ease::OutCubic: {
        const float u = 1.0f - t;
        return 1.0f - u * u * u;
    }
    case Ease::InBack:
        return (kBackOvershoot + 1.0f) * t * t * t - kBackOvershoot * t * t;
    case Ease::OutBack: {
        const float u = t - 1.0f;
        return 1.0f + (kBackOvershoot + 1.0f) * u * u * u + kBackOvershoot * u * u;
    }
    }
    // Reached only by a value that is none of the enumerators, which then moves linearly.
    return t;
}

const char* easeName(Ease ease) {
    switch (ease) {
    case Ease::Linear:
        return "Linear";
    case Ease::InQuad:
        return "InQuad";
    case Ease::OutQuad:
        return "OutQuad";
    case Ease::InOutQuad:
        return "InOutQuad";
    case Ease::InCubic:
        return "InCubic";
    case Ease::OutCubic:
        return "OutCubic";
    case Ease::InBack:
        return "InBack";
    case Ease::OutBack:
        return "OutBack";
    }
    return "?";
}

} // namespace kd
