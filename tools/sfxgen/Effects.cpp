/*
 * Renders each effect sample by sample into a silent buffer of fixed length, then passes it
 * through Finish for edge fades and a set peak level. Bell, Thump and Crackle build layers that
 * MixInto adds at an offset; the rest is computed in each effect's own loop. Oscillators, filters
 * and noise sources carry state from one sample to the next, so each voice has its own and is
 * stepped once per sample. The noise seeds are constants, which makes a rendering repeatable.
 */
#include "tools/sfxgen/Effects.h"

#include <cmath>

namespace kd::sfx {

namespace {

using Type = Biquad::Type;

double Seconds(std::size_t i) {
    return static_cast<double>(i) / SampleRate;
}

// A bell-like tone: a sine with a brief inharmonic shimmer and a longer exponential ring.
Signal Bell(double hz, double length, double ring) {
    Signal out = Silence(length);
    // One oscillator per partial: each call moves the phase on, so a shared one would run through
    // all three frequencies in turn. The ratios 2.76 and 4.1 are not whole numbers, which gives
    // the metallic colour.
    Oscillator a, b, c;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        const double tone =
            a.sine(hz) + 0.3 * b.sine(hz * 2.76) * Decay(t, 0.04) + 0.12 * c.sine(hz * 4.1) * Decay(t, 0.02);
        out[i] = tone * Attack(t, 0.002) * Decay(t, ring);
    }
    return out;
}

// A falling sine thump, the body of an impact.
Signal Thump(double fromHz, double toHz, double length, double tau) {
    Signal out = Silence(length);
    Oscillator osc;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        // The pitch falls with a time constant of 0.4 tau, so it settles before the loudness does.
        // With 130 to 45 Hz and tau 0.08, it has reached about 76 Hz after 32 ms.
        const double hz = toHz + (fromHz - toHz) * Decay(t, tau * 0.4);
        out[i] = osc.sine(hz) * Attack(t, 0.002) * Decay(t, tau);
    }
    return out;
}

// Sparse short high-passed clicks whose rate thins out: debris and glass.
Signal Crackle(double length, double rate, std::uint32_t seed) {
    Signal out = Silence(length);
    Noise noise(seed);
    // A second generator with a seed derived from the first keeps the click texture independent of
    // the draws that decide when a click starts.
    Noise grain(seed * 7 + 1);
    Biquad hp;
    hp.set(Type::HighPass, 2500.0, 0.7);
    double burst = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        // `rate` is clicks per second at the start, turned into a probability per sample. For
        // length 0.4 and rate 220 this triggers about 29 clicks on average, most of them early.
        const double chance = rate * Decay(t, length * 0.35) / SampleRate;
        // A new click replaces what is left of the last one rather than adding to it, so the burst
        // level never exceeds 1.
        if (noise.uniform() < chance) burst = 0.6 + 0.4 * noise.uniform();
        // Halves the click's level about every 138 samples.
        burst *= 0.995;
        out[i] = hp.process(grain.next() * burst);
    }
    return out;
}

// Fades before normalising, so that `peak` is the true maximum of the faded result even when the
// loudest sample lay inside a fade. The signal is taken by value, so the caller's copy is
// untouched.
Signal Finish(Signal signal, double peak, double fadeOut) {
    FadeEdges(signal, 0.001, fadeOut);
    Normalise(signal, peak);
    return signal;
}

} // namespace

Signal LaneChange() {
    const double length = 0.24;
    Signal out = Silence(length);
    Noise noise(0x1A2B3C4Du);
    Biquad band;
    Oscillator swish;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        const double u = t / length;
        // Squared half sine: zero at both ends with a flat start, so the whoosh swells in and out
        // without an edge.
        const double hump = std::pow(std::sin(Pi * u), 2.0);
        // The centre rises from 700 Hz to 3300 Hz at the middle and returns. Setting the filter
        // for every sample is fine because set() leaves its history alone.
        band.set(Type::BandPass, 700.0 + 2600.0 * std::sin(Pi * u), 2.2);
        out[i] = (band.process(noise.next()) + 0.08 * swish.sine(320.0 + 260.0 * u)) * hump;
    }
    return Finish(out, 0.6, 0.02);
}

Signal PickupJewel() {
    Signal out = Silence(0.5);
    MixInto(out, Bell(NoteHz(88), 0.5, 0.12), 0, 0.8);                               // E6
    // Starts 0.07 s in and lasts 0.43 s, so it ends exactly with the 0.5 s buffer.
    MixInto(out, Bell(NoteHz(95), 0.43, 0.16), std::size_t(0.07 * SampleRate), 1.0); // B6
    return Finish(out, 0.7, 0.05);
}

Signal PickupFuel() {
    Signal out = Silence(0.34);
    const double bloop = 0.15;
    // The second bloop starts 20 ms before the first, 0.15 s long, has ended, so the two run
    // together.
    const double starts[] = {0.0, 0.13};
    const double heights[] = {520.0, 700.0};
    for (int k = 0; k < 2; ++k) {
        Signal one = Silence(bloop);
        Oscillator sine, tri;
        for (std::size_t i = 0; i < one.size(); ++i) {
            const double t = Seconds(i);
            const double u = t / bloop;
            // An exponential glide, even in musical pitch: the first bloop goes from 150 to 520 Hz
            // and passes about 279 Hz halfway.
            const double hz = 150.0 * std::pow(heights[k] / 150.0, u);
            one[i] = (sine.sine(hz) + 0.25 * tri.triangle(hz * 2.0)) * Attack(t, 0.004) * std::sin(Pi * u);
        }
        MixInto(out, one, std::size_t(starts[k] * SampleRate), k == 0 ? 0.8 : 1.0);
    }
    return Finish(out, 0.7, 0.02);
}

Signal PickupInvincibility() {
    const double length = 0.8;
    Signal out = Silence(length);
    const int notes[] = {84, 88, 91, 96, 100}; // C6 E6 G6 C7 E7
    for (int k = 0; k < 5; ++k) {
        const double at = 0.055 * k;
        // Each bell is shortened by its start time so that it ends with the buffer, and each is
        // louder than the one before: the last starts at 0.22 s with gain 0.95.
        MixInto(out, Bell(NoteHz(notes[k]), length - at, 0.18), std::size_t(at * SampleRate), 0.55 + 0.1 * k);
    }
    Noise noise(0x5EED0001u);
    Noise gate(0x5EED0002u);
    Biquad hp;
    hp.set(Type::HighPass, 5000.0, 0.8);
    Oscillator glide;
    double grain = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        const double u = t / length;
        // Draws a new sparkle level every 900 samples and holds it in between, which makes the
        // noise flicker. It is squared below, so a draw of 0.5 lets only a quarter through.
        if (i % 900 == 0) grain = gate.uniform();
        const double sparkle = hp.process(noise.next()) * grain * grain * std::sin(Pi * u);
        // The glide climbs two octaves, 600 to 2400 Hz, while fading to nothing.
        out[i] += 0.35 * sparkle + 0.08 * glide.sine(600.0 * std::pow(4.0, u)) * (1.0 - u);
    }
    return Finish(out, 0.72, 0.08);
}

Signal TurboStart() {
    const double length = 1.0;
    Signal out = Silence(length);
    Oscillator a, b, sub;
    Biquad low, band;
    Noise noise(0x70B0u);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        const double u = t / length;
        // Rises from 70 Hz to 70 * 4.5 = 315 Hz; the exponent 0.7 puts more of the climb near the
        // start.
        const double hz = 70.0 * std::pow(4.5, std::pow(u, 0.7));
        low.set(Type::LowPass, 300.0 + 5000.0 * std::pow(u, 1.2), 0.9);
        band.set(Type::BandPass, 800.0 + 4200.0 * u, 1.2);
        // The second saw is 0.7 % sharp, so the pair beats slowly, about 2 times a second at 315
        // Hz. The sine an octave below adds weight.
        const double engine = low.process(a.saw(hz) + b.saw(hz * 1.007) + 0.6 * sub.sine(hz * 0.5));
        out[i] = (engine + 0.5 * band.process(noise.next()) * u) * AttackRelease(t, 0.06, 0.3, length);
    }
    return Finish(out, 0.78, 0.01);
}

Signal TurboEnd() {
    const double length = 0.7;
    Signal out = Silence(length);
    Oscillator a, b;
    Biquad low, band;
    Noise noise(0x70B1u);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        const double u = t / length;
        // Mirrors the start: falls from 320 Hz to about 70 Hz while the low-pass closes.
        const double hz = 320.0 * std::pow(0.22, u);
        low.set(Type::LowPass, 250.0 + 3300.0 * std::pow(1.0 - u, 2.0), 0.9);
        band.set(Type::BandPass, 3000.0 - 2400.0 * u, 1.2);
        const double engine = low.process(a.saw(hz) + b.saw(hz * 0.994));
        out[i] = (engine + 0.3 * band.process(noise.next())) * Attack(t, 0.01) * std::pow(1.0 - u, 1.5);
    }
    return Finish(out, 0.7, 0.01);
}

Signal Smash() {
    const double length = 0.4;
    Signal out = Silence(length);
    MixInto(out, Thump(130.0, 45.0, length, 0.08), 0, 1.0);
    Noise noise(0xC0FFEEu);
    Biquad low;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        // The cutoff falls from 6300 Hz towards 300 Hz, so the noise turns from a bright crack
        // into a dull rumble.
        low.set(Type::LowPass, 300.0 + 6000.0 * Decay(t, 0.07), 0.8);
        out[i] += 1.2 * low.process(noise.next()) * Attack(t, 0.001) * Decay(t, 0.09);
    }
    // The crackle is as long as the effect but starts 20 ms late; MixInto drops the part that runs
    // past the end.
    MixInto(out, Crackle(length, 220.0, 0xC0FFEFu), std::size_t(0.02 * SampleRate), 0.35);
    return Finish(out, 0.85, 0.04);
}

Signal PoliceCrash() {
    const double length = 0.9;
    Signal out = Silence(length);
    MixInto(out, Thump(100.0, 35.0, length, 0.15), 0, 1.0);
    // A second, lighter impact 60 ms after the first.
    MixInto(out, Thump(140.0, 50.0, length - 0.06, 0.1), std::size_t(0.06 * SampleRate), 0.7);
    Noise noise(0xBADCA7u);
    Biquad low;
    Oscillator p1, p2, p3, p4;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        low.set(Type::LowPass, 400.0 + 8000.0 * Decay(t, 0.18), 0.8);
        const double crunch = low.process(noise.next()) * Attack(t, 0.001) * Decay(t, 0.2);
        // The partials have no whole-number ratios, as in struck metal, and the higher ones die
        // sooner: time constants run from 0.3 s down to 0.1 s.
        const double ring = 0.2 * p1.sine(523.0) * Decay(t, 0.3) + 0.16 * p2.sine(1187.0) * Decay(t, 0.22) +
                            0.12 * p3.sine(1731.0) * Decay(t, 0.15) + 0.08 * p4.sine(2459.0) * Decay(t, 0.1);
        out[i] += 1.3 * crunch + ring * Attack(t, 0.003);
    }
    MixInto(out, Crackle(length - 0.15, 160.0, 0xBADCA8u), std::size_t(0.15 * SampleRate), 0.3);
    return Finish(out, 0.89, 0.1);
}

Signal Catch() {
    const double length = 1.0;
    Signal out = Silence(length);
    // The siren stab: two quick up-and-down wails.
    const double stab = 0.45;
    Signal siren = Silence(stab);
    Oscillator square, saw;
    Biquad low;
    low.set(Type::LowPass, 3000.0, 0.7);
    for (std::size_t i = 0; i < siren.size(); ++i) {
        const double t = Seconds(i);
        // fmod restarts the arc every 0.225 s, so the pitch goes 650, 950, 650 Hz twice. The sine
        // is zero at both ends of an arc, so the restart causes no jump in pitch.
        const double hz = 650.0 + 300.0 * std::sin(Pi * std::fmod(t / (stab / 2.0), 1.0));
        // The saw sounds a fifth above the square (ratio 1.5).
        siren[i] = low.process(0.6 * square.pulse(hz, 0.5) + 0.4 * saw.saw(hz * 1.5)) *
                   AttackRelease(t, 0.01, 0.08, stab);
    }
    MixInto(out, siren, 0, 0.55);
    // The thud as the car is boxed in.
    const std::size_t thudAt = std::size_t(0.35 * SampleRate);
    // The thud begins at 0.35 s, under the last 0.1 s of the siren, and is cut to fit the buffer.
    MixInto(out, Thump(110.0, 38.0, length - 0.35, 0.18), thudAt, 1.0);
    Noise noise(0xCA7C4u);
    Biquad body;
    for (std::size_t i = thudAt; i < out.size(); ++i) {
        // Time counts from the thud, not from the start of the buffer, so that the envelopes below
        // begin with it.
        const double t = Seconds(i - thudAt);
        body.set(Type::LowPass, 200.0 + 2500.0 * Decay(t, 0.05), 0.7);
        out[i] += 0.8 * body.process(noise.next()) * Attack(t, 0.001) * Decay(t, 0.1);
    }
    return Finish(out, 0.89, 0.1);
}

Signal CountdownTick() {
    const double length = 0.09;
    Signal out = Silence(length);
    Oscillator a, b;
    Noise noise(0x71C4u);
    Biquad hp;
    hp.set(Type::HighPass, 4000.0, 0.7);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        const double tone = a.sine(1760.0) + 0.4 * b.sine(3520.0);
        // The tone has fallen to under 1 % by the end of the 0.09 s; the noise lasts only a few
        // milliseconds and sharpens the onset.
        out[i] = tone * Attack(t, 0.001) * Decay(t, 0.018) + 0.5 * hp.process(noise.next()) * Decay(t, 0.002);
    }
    return Finish(out, 0.5, 0.01);
}

Signal ButtonPress() {
    const double length = 0.12;
    Signal out = Silence(length);
    Oscillator tri, sine;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = Seconds(i);
        // Drops from 1000 Hz towards 650 Hz within a few hundredths of a second, which makes the
        // pop.
        const double hz = 650.0 + 350.0 * Decay(t, 0.02);
        out[i] = (tri.triangle(hz) + 0.3 * sine.sine(hz * 2.0)) * Attack(t, 0.002) * Decay(t, 0.035);
    }
    return Finish(out, 0.55, 0.02);
}

} // namespace kd::sfx
