/*
 * Advances the scaled and real totals together, once per frame, from a single real step.
 */
#include "engine/core/Clock.h"

#include <stdexcept>
#include <string>

namespace kd {

void Clock::beginFrame(double unscaledStep) {
    ++_frame;
    _unscaledDelta = unscaledStep;
    _delta = unscaledStep * _timeScale;
    _unscaledTime += _unscaledDelta;
    _time += _delta;
}

void Clock::setTimeScale(float scale) {
    // Written as a negation so that NaN is refused too.
    if (!(scale >= 0.0f))
        throw std::invalid_argument("time scale must be 0 or more, got " + std::to_string(scale));
    _timeScale = scale;
    if (_observer) _observer(scale);
}

} // namespace kd
