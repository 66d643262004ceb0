// The synthesiser's building blocks: oscillators, seeded noise, filters, envelopes and buffer helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kd::sfx {

/// Samples per second of every sound the generator writes.
inline constexpr int SampleRate = 44100;
inline constexpr double Pi = 3.14159265358979323846;

/// One mono signal, nominally in [-1, 1].
using Signal = std::vector<double>;

/// A silent signal of `seconds`, rounded to whole samples.
Signal Silence(double seconds);
/// The frequency in Hz of MIDI note `note` (69 is A4 at 440 Hz).
double NoteHz(double note);

/// Uniform white noise from a fixed seed (xorshift32), the same sequence on every machine.
class Noise {
public:
    /// A seed of 0 is replaced by a fixed non-zero one (xorshift cannot leave 0).
    explicit Noise(std::uint32_t seed);
    /// The next sample in [-1, 1).
    double next();
    /// The next value in [0, 1).
    double uniform();

private:
    std::uint32_t _state;
};

/// A phase accumulator with the usual waveforms; each call advances one sample at the given frequency.
class Oscillator {
public:
    double sine(double hz);
    /// Band-limited sawtooth (PolyBLEP), rising from -1 to 1.
    double saw(double hz);
    /// Band-limited pulse wave with duty cycle `width` (0..1), shifted to average zero.
    double pulse(double hz, double width = 0.5);
    /// Triangle from -1 to 1.
    double triangle(double hz);

private:
    double advance(double hz);
    double _phase = 0.0;
};

/// A second-order filter (RBJ cookbook forms); its coefficients may change every sample for sweeps.
class Biquad {
public:
    enum class Type { LowPass, HighPass, BandPass };
    /// Sets the response; `hz` is clamped below the Nyquist frequency.
    void set(Type type, double hz, double q);
    /// Filters one sample.
    double process(double x);

private:
    double _b0 = 1.0, _b1 = 0.0, _b2 = 0.0, _a1 = 0.0, _a2 = 0.0;
    double _x1 = 0.0, _x2 = 0.0, _y1 = 0.0, _y2 = 0.0;
};

/// Linear rise from 0 over `attack` seconds, then 1 (0 at t = 0, so a sound starts at silence).
double Attack(double t, double attack);
/// Exponential decay with time constant `tau` seconds.
double Decay(double t, double tau);
/// Attack, hold, then a linear release that reaches 0 exactly at `length` seconds.
double AttackRelease(double t, double attack, double release, double length);

/// Scales `signal` so that its largest magnitude is `peak`; a silent signal stays silent.
void Normalise(Signal& signal, double peak);
/// Subtracts the average, so that the signal carries no constant offset (a whole loop stays seamless).
void RemoveOffset(Signal& signal);
/// Soft saturation y = tanh(drive x) / tanh(drive), keeping 1 at 1.
void SoftClip(Signal& signal, double drive);
/// Multiplies the first `fadeIn` and last `fadeOut` seconds by linear ramps, so the first and last
/// samples are exactly 0.
void FadeEdges(Signal& signal, double fadeIn, double fadeOut);
/// Adds `source` times `gain` into `target` from sample `at`, cutting what runs past the end.
void MixInto(Signal& target, const Signal& source, std::size_t at, double gain);
/// Adds `source` times `gain` into the loop `target` from sample `at`, wrapping past the end to the start,
/// so that notes ringing over the loop point continue seamlessly at its beginning.
void MixIntoLoop(Signal& target, const Signal& source, std::size_t at, double gain);

} // namespace kd::sfx
