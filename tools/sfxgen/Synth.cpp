/*
 * Supplies the building blocks of the sound recipes: noise and oscillator sources, a two-pole
 * filter, envelopes as functions of time, and operations on whole signals. Sources and filters
 * hold state and are meant to be called once per sample, while the envelopes hold none and can be
 * evaluated at any time. The signal operations change their first argument in place.
 */
#include "tools/sfxgen/Synth.h"

#include <algorithm>
#include <cmath>

namespace kd::sfx {

Signal Silence(double seconds) {
    return Signal(static_cast<std::size_t>(std::lround(seconds * SampleRate)), 0.0);
}

double NoteHz(double note) {
    // Note 69 is 440 Hz and 12 steps double it, so 81 gives 880 Hz; fractions fall between the
    // keys.
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// A xorshift state of zero would stay zero for ever, so that seed is replaced.
Noise::Noise(std::uint32_t seed) : _state(seed == 0 ? 0x9E3779B9u : seed) {}

double Noise::uniform() {
    _state ^= _state << 13;
    _state ^= _state >> 17;
    _state ^= _state << 5;
    // Divides by 2^32, so a 32-bit state gives a value below 1.
    return static_cast<double>(_state) / 4294967296.0;
}

double Noise::next() {
    return uniform() * 2.0 - 1.0;
}

namespace {
// The PolyBLEP correction that rounds off a waveform's jump at phase 0 over one sample on each side.
double PolyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}
} // namespace

double Oscillator::advance(double hz) {
    const double phase = _phase;
    _phase += hz / SampleRate;
    // Keeps the phase from 0 up to 1 whatever the step: 0.9 plus 0.2 becomes 0.1. Because phase is
    // accumulated, the frequency may change on every call without a break in the wave.
    _phase -= std::floor(_phase);
    return phase;
}

double Oscillator::sine(double hz) {
    return std::sin(2.0 * Pi * advance(hz));
}

double Oscillator::saw(double hz) {
    const double dt = hz / SampleRate;
    const double t = advance(hz);
    // At phase 0 the raw value is -1 and the correction -1, which gives 0, the middle of the jump.
    return 2.0 * t - 1.0 - PolyBlep(t, dt);
}

double Oscillator::pulse(double hz, double width) {
    const double dt = hz / SampleRate;
    const double t = advance(hz);
    double value = t < width ? 1.0 : -1.0;
    value += PolyBlep(t, dt);
    // Moves the falling edge at `width` to phase 0, so the same correction serves it with the
    // opposite sign.
    double shifted = t + (1.0 - width);
    shifted -= std::floor(shifted);
    value -= PolyBlep(shifted, dt);
    // For width 0.4 the mean is -0.2, so the levels become 1.2 and -0.8, which average to zero
    // over a cycle.
    return value - (2.0 * width - 1.0); // a pulse other than a square carries an offset: remove it
}

double Oscillator::triangle(double hz) {
    const double t = advance(hz);
    // Has corners but no jumps, so it goes without the PolyBLEP correction.
    return t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t;
}

// Writes only the coefficients and keeps the past samples, so a filter can be swept while it runs.
// `q` must be above zero.
void Biquad::set(Type type, double hz, double q) {
    // Keeps the frequency below half the sample rate, where these formulas hold, so recipes may
    // sweep past it.
    hz = std::clamp(hz, 10.0, SampleRate * 0.45);
    const double w = 2.0 * Pi * hz / SampleRate;
    const double cosw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    switch (type) {
    case Type::LowPass:
        b0 = (1.0 - cosw) / 2.0;
        b1 = 1.0 - cosw;
        b2 = b0;
        break;
    case Type::HighPass:
        b0 = (1.0 + cosw) / 2.0;
        b1 = -(1.0 + cosw);
        b2 = b0;
        break;
    case Type::BandPass:
        // With these terms the gain at the centre is 1 for any `q`; `q` only sets the width.
        b0 = alpha;
        b1 = 0.0;
        b2 = -alpha;
        break;
    }
    const double a0 = 1.0 + alpha;
    _b0 = b0 / a0;
    _b1 = b1 / a0;
    _b2 = b2 / a0;
    _a1 = -2.0 * cosw / a0;
    _a2 = (1.0 - alpha) / a0;
}

double Biquad::process(double x) {
    const double y = _b0 * x + _b1 * _x1 + _b2 * _x2 - _a1 * _y1 - _a2 * _y2;
    // The older sample has to be moved before the newer one is overwritten.
    _x2 = _x1;
    _x1 = x;
    _y2 = _y1;
    _y1 = y;
    return y;
}

double Attack(double t, double attack) {
    // A zero attack means full level at once and avoids dividing by zero.
    return attack <= 0.0 ? 1.0 : std::clamp(t / attack, 0.0, 1.0);
}

double Decay(double t, double tau) {
    return std::exp(-t / tau);
}

double AttackRelease(double t, double attack, double release, double length) {
    const double rise = Attack(t, attack);
    const double fall = std::clamp((length - t) / release, 0.0, 1.0);
    // If attack and release overlap, the product stays below 1 in between, so a very short note is
    // quieter.
    return rise * fall;
}

void Normalise(Signal& signal, double peak) {
    double largest = 0.0;
    for (double v : signal)
        largest = std::max(largest, std::abs(v));
    // A silent signal has no peak to scale and is left as it is.
    if (largest <= 0.0) return;
    const double gain = peak / largest;
    for (double& v : signal)
        v *= gain;
}

void RemoveOffset(Signal& signal) {
    if (signal.empty()) return;
    double sum = 0.0;
    for (double v : signal)
        sum += v;
    const double mean = sum / static_cast<double>(signal.size());
    for (double& v : signal)
        v -= mean;
}

void SoftClip(Signal& signal, double drive) {
    // Dividing by tanh(drive) maps 1 to 1, so a signal within that range stays within it while its
    // quieter parts gain level.
    const double norm = std::tanh(drive);
    for (double& v : signal)
        v = std::tanh(drive * v) / norm;
}

void FadeEdges(Signal& signal, double fadeIn, double fadeOut) {
    const std::size_t n = signal.size();
    if (n == 0) return;
    // The added 1 means even a fade of 0 covers one sample, so the first and last samples are
    // always set to zero. The cap at `n` protects signals shorter than the fade.
    const auto in = std::min<std::size_t>(n, static_cast<std::size_t>(fadeIn * SampleRate) + 1);
    const auto out = std::min<std::size_t>(n, static_cast<std::size_t>(fadeOut * SampleRate) + 1);
    for (std::size_t i = 0; i < in; ++i)
        signal[i] *= static_cast<double>(i) / static_cast<double>(in);
    for (std::size_t i = 0; i < out; ++i)
        signal[n - 1 - i] *= static_cast<double>(i) / static_cast<double>(out);
}

void MixInto(Signal& target, const Signal& source, std::size_t at, double gain) {
    // What would run past the end of the target is dropped; the target never grows.
    for (std::size_t i = 0; i < source.size() && at + i < target.size(); ++i)
        target[at + i] += source[i] * gain;
}

void MixIntoLoop(Signal& target, const Signal& source, std::size_t at, double gain) {
    const std::size_t n = target.size();
    // An empty loop would make the modulo below divide by zero.
    if (n == 0) return;
    // A source longer than the loop wraps as often as needed and adds onto itself.
    for (std::size_t i = 0; i < source.size(); ++i)
        target[(at + i) % n] += source[i] * gain;
}

} // namespace kd::sfx
