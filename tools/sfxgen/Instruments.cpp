/*
 * Renders single notes and drum hits, each as a fresh signal whose level is left to the caller:
 * nothing here is normalised, so the gains used when placing notes depend on these raw levels.
 * Every voice follows the same path of oscillator or noise, optional filter, then envelope. The
 * ends are brought down to near zero by FadeEdges or by an envelope that closes there, because a
 * note cut off at full level would click in the loop.
 */
#include "tools/sfxgen/Instruments.h"

#include <cmath>

namespace kd::sfx {

namespace {
using Type = Biquad::Type;
double Seconds(std::size_t i) {
    return static_cast<double>(i) / SampleRate;
}
} // namespace

Signal Kick() {
    Signal out = Silence(0.35);
    Oscillator osc;
    Noise click(0x4B1Cu);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        // Starts at 158 Hz and settles at 48 Hz; after 30 ms it is at about 88 Hz.
        const double hz = 48.0 + 110.0 * Decay(t, 0.03);
        out[i] = osc.sine(hz) * Attack(t, 0.001) * Decay(t, 0.2) + 0.15 * click.next() * Decay(t, 0.003);
    }
    // At 0.35 s the body still has about 17 % of its level, so the tail needs the fade.
    FadeEdges(out, 0.0, 0.03);
    return out;
}

Signal Snare(std::uint32_t seed) {
    Signal out = Silence(0.25);
    Noise noise(seed);
    Biquad band;
    band.set(Type::BandPass, 1800.0, 0.7);
    Oscillator tone;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        // The noise outlasts the tone (0.07 s against 0.05 s), so the hit starts with pitch and
        // ends as hiss.
        out[i] =
            (1.6 * band.process(noise.next()) * Decay(t, 0.07) + 0.5 * tone.sine(190.0) * Decay(t, 0.05)) *
            Attack(t, 0.001);
    }
    FadeEdges(out, 0.0, 0.03);
    return out;
}

Signal HiHat(std::uint32_t seed, double length) {
    Signal out = Silence(length);
    Noise noise(seed);
    Biquad high;
    high.set(Type::HighPass, 7000.0, 0.7);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        // The decay scales with the length, so the level at the end is about 2 % whatever `length`
        // is.
        out[i] = high.process(noise.next()) * Attack(t, 0.0005) * Decay(t, length * 0.25);
    }
    FadeEdges(out, 0.0, 0.01);
    return out;
}

Signal Shaker(std::uint32_t seed) {
    const double length = 0.09;
    Signal out = Silence(length);
    Noise noise(seed);
    Biquad band;
    band.set(Type::BandPass, 6000.0, 1.5);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double u = Seconds(i) / length;
        // Zero at both ends, so no edge fade is needed; the extra (1 - u) moves the peak forward
        // to about a third of the way in.
        out[i] = band.process(noise.next()) * std::sin(Pi * u) * (1.0 - u);
    }
    return out;
}

Signal Bass(double hz, double seconds, double brightness) {
    // The extra 0.03 s is the release, so the note holds for `seconds` before it falls.
    Signal out = Silence(seconds + 0.03);
    Oscillator saw, sub;
    Biquad low;
    // Taken from the rounded buffer size, so that the release ends with the last sample.
    const double length = static_cast<double>(out.size()) / SampleRate;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        // `brightness` is in Hz above the 250 Hz floor: 1400 opens the filter at 1650 Hz, then it
        // closes with a 0.09 s time constant.
        low.set(Type::LowPass, 250.0 + brightness * Decay(t, 0.09), 1.1);
        const double raw = 0.7 * saw.saw(hz) + 0.5 * sub.sine(hz * 0.5);
        out[i] = low.process(raw) * AttackRelease(t, 0.004, 0.03, length);
    }
    return out;
}

Signal Pluck(double hz, double seconds) {
    Signal out = Silence(seconds);
    constexpr int Partials = 6;
    Oscillator partials[Partials];
    double level[Partials];
    double fade[Partials]; // per-sample decay factor of each partial (higher ones die sooner)
    for (int k = 0; k < Partials; ++k) {
        const double n = k + 1.0;
        level[k] = 1.0 / std::pow(n, 1.6);
        // Multiplying by this once per sample equals exp(-t * n / 0.5) without an exp call for
        // each partial. The first partial has a time constant of 0.5 s, the sixth about 0.08 s.
        fade[k] = Decay(1.0 / SampleRate, 0.5 / n);
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        double sum = 0.0;
        for (int k = 0; k < Partials; ++k) {
            sum += partials[k].sine(hz * (k + 1.0)) * level[k];
            level[k] *= fade[k];
        }
        out[i] = sum * Attack(Seconds(i), 0.002);
    }
    // After 1.2 s the first partial is still at about 9 %, so it has to be faded out.
    FadeEdges(out, 0.0, 0.05);
    return out;
}

// Takes MIDI note numbers, unlike Bass, Pluck and Lead, which take Hz. The voices are summed
// without dividing by their number, so more notes make a louder pad.
Signal Pad(const std::vector<double>& notes, double seconds, double release) {
    Signal out = Silence(seconds + release);
    const double length = seconds + release;
    const double detune[] = {0.997, 1.0, 1.003};
    // Three oscillators for each note, one per detune factor, found at n * 3 + d; a change to the
    // number of factors must be made in all three places.
    std::vector<Oscillator> oscs(notes.size() * 3);
    Biquad low;
    low.set(Type::LowPass, 1600.0, 0.7);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        double sum = 0.0;
        for (std::size_t n = 0; n < notes.size(); ++n) {
            const double hz = NoteHz(notes[n]);
            for (int d = 0; d < 3; ++d)
                sum += oscs[n * 3 + d].triangle(hz * detune[d]);
        }
        out[i] = low.process(sum) * AttackRelease(t, 0.4, release, length);
    }
    return out;
}

Signal Lead(double hz, double seconds) {
    Signal out = Silence(seconds + 0.04);
    const double length = static_cast<double>(out.size()) / SampleRate;
    Oscillator osc, vibrato;
    Biquad low;
    low.set(Type::LowPass, 2600.0, 0.8);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        // The first 0.12 s stay straight; after that the pitch swings by 0.4 %, about 7 cents, 5.5
        // times a second.
        const double depth = t < 0.12 ? 0.0 : 0.004;
        const double bend = 1.0 + depth * vibrato.sine(5.5);
        out[i] = low.process(osc.pulse(hz * bend, 0.4)) * AttackRelease(t, 0.006, 0.04, length);
    }
    return out;
}

} // namespace kd::sfx
