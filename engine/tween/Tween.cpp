#include "engine/tween/Tween.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace kd {

namespace {
// Durations arrive as floats (0.2f is 0.2000000030) and frame times add up in doubles (12 x 1/60 is
// 0.1999999999); a time this close to its mark has reached it.
constexpr double kTimeEpsilon = 1e-6;

double checkedSeconds(double seconds, const char* what) {
    if (!std::isfinite(seconds) || seconds < 0.0)
        throw std::invalid_argument(std::string("tween ") + what +
                                    " must be a finite number of seconds >= 0, got " +
                                    std::to_string(seconds));
    return seconds;
}
} // namespace

bool TweenHandle::active() const {
    const auto tween = _tween.lock();
    return tween && tween->active();
}

void TweenHandle::kill() const {
    if (const auto tween = _tween.lock()) tween->kill();
}

void TweenHandle::complete() const {
    // Holding the tween keeps it alive while its callback runs, whatever the callback does.
    if (const auto tween = _tween.lock()) tween->complete();
}

Tween* TweenHandle::get() const {
    const auto tween = _tween.lock();
    return (tween && tween->active()) ? tween.get() : nullptr;
}

Tween::Tween(const Object* target, double duration, Ease ease)
    : _targetLife(target ? target->lifeToken() : nullptr), _duration(checkedSeconds(duration, "duration")),
      _ease(ease) {}

Tween& Tween::setEase(Ease ease) {
    _ease = ease;
    return *this;
}

Tween& Tween::setDelay(float seconds) {
    _delay = checkedSeconds(seconds, "delay");
    return *this;
}

Tween& Tween::setLoops(int loops, LoopType type) {
    _loops = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
    _loopType = type;
    return *this;
}

Tween& Tween::setUnscaled(bool unscaled) {
    _unscaled = unscaled;
    return *this;
}

Tween& Tween::setRelative(bool relative) {
    _relative = relative;
    return *this;
}

Tween& Tween::onComplete(std::function<void()> callback) {
    _onComplete = std::move(callback);
    return *this;
}

void Tween::kill() {
    _state = State::Dead;
}

void Tween::complete() {
    if (_state == State::Dead || _loops < 0) return;
    if (!targetAlive()) {
        _state = State::Dead;
        return;
    }
    if (_state == State::Waiting) {
        start();
        if (_state == State::Dead) return;
    }
    finish();
}

void Tween::start() {
    _state = State::Running;
    begin();
}

void Tween::finish() {
    const bool atEnd = !(_loopType == LoopType::Yoyo && _loops % 2 == 0);
    applyFinal(atEnd);
    if (_state == State::Dead) return; // its own setter killed it
    _state = State::Dead;
    // Moved out so that whatever the callback captured is released once it has run.
    const auto callback = std::move(_onComplete);
    _onComplete = nullptr;
    if (callback) callback();
}

void Tween::advance(double dt) {
    if (_state == State::Dead) return;
    if (!targetAlive()) {
        _state = State::Dead;
        return;
    }
    if (_state == State::Waiting) {
        _delayElapsed += dt;
        if (_delayElapsed < _delay - kTimeEpsilon) return;
        dt = _delayElapsed > _delay ? _delayElapsed - _delay : 0.0; // the rest of the frame goes to the tween
        start();
        if (_state == State::Dead) return;
    } else if (dt <= 0.0) {
        return; // standing still (time scale 0): leave the value to whoever else sets it
    }
    _time += dt;
    if (_duration <= 0.0) {
        if (_loops < 0) {
            apply(1.0f); // a zero-length leg forever sits at its end
            return;
        }
        finish();
        return;
    }
    if (_loops > 0 && _time >= _loops * _duration - kTimeEpsilon) {
        finish();
        return;
    }
    const double legs = std::floor(_time / _duration);
    const float t = static_cast<float>((_time - legs * _duration) / _duration);
    const bool backward = _loopType == LoopType::Yoyo && std::fmod(legs, 2.0) == 1.0;
    apply(evaluateEase(_ease, backward ? 1.0f - t : t));
}

} // namespace kd
