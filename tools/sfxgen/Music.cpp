/*
 * Composes the two loops by rendering instrument notes and adding them to a LoopSequencer's buffer
 * at beat positions. Tails that pass the end are added to the start, so the loop's end leads into
 * its beginning. The finished buffer is moved out with take(), after which the sequencer is spent,
 * and goes through Master for its final level. The bar count, the chord table and the beats given
 * to the sequencer have to agree: 4 bars of 4 beats need 4 chords and 16 beats.
 */
#include "tools/sfxgen/Music.h"

#include "tools/sfxgen/Instruments.h"

#include <cmath>
#include <map>
#include <vector>

namespace kd::sfx {

// The loop is a whole multiple of the rounded beat, so the grid meets itself exactly at the seam.
// _loop is sized from _beatSamples, which therefore has to stay declared first. `bpm` must be
// above zero.
LoopSequencer::LoopSequencer(int bpm, int beats)
    : _beatSamples(static_cast<std::size_t>(std::lround(60.0 * SampleRate / bpm))),
      _loop(_beatSamples * static_cast<std::size_t>(beats), 0.0) {}

// `beat` must not be negative, as it becomes an unsigned sample index. Notes are added to what is
// there, so they may overlap and be placed in any order.
void LoopSequencer::place(double beat, const Signal& note, double gain) {
    MixIntoLoop(_loop, note, static_cast<std::size_t>(std::lround(beat * static_cast<double>(_beatSamples))),
                gain);
}

// Note lengths are computed from this rounded beat, not from the nominal tempo, so they stay in
// step with the grid.
double LoopSequencer::beatSeconds() const {
    return static_cast<double>(_beatSamples) / SampleRate;
}

namespace {

struct Chord {
    int bass;                // MIDI note of the root in the bass
    std::vector<double> pad; // MIDI notes of the pad voicing
};

// The order matters. The offset goes first so that clipping acts evenly on both halves of the
// wave; the peak is set to 1 so that the drive of 1.3 bites equally whatever the mix level; the
// last step sets the output peak. A sample at 0.5 comes out of the clipper at about 0.66 and ends
// at 0.56. There is no edge fade, since it would make a dip at the seam.
Signal Master(Signal loop) {
    RemoveOffset(loop);
    Normalise(loop, 1.0);
    SoftClip(loop, 1.3);
    Normalise(loop, 0.85);
    return loop;
}

} // namespace

Signal MenuMusic() {
    LoopSequencer seq(90, 16);
    const double beat = seq.beatSeconds();
    const std::vector<Chord> chords = {
        {48, {60, 64, 67, 71}}, // Cmaj7
        {45, {57, 60, 64, 67}}, // Am7
        {50, {57, 60, 62, 65}}, // Dm7
        {43, {55, 59, 62, 65}}, // G7
    };
    // Indexes into the pad voicing, so each chord here needs four notes.
    const int arp[] = {0, 1, 2, 3, 2, 1, 2, 3};
    // Keys are whole note numbers, which double holds exactly, so the lookup is reliable. The 32
    // steps need only 9 different plucks.
    std::map<double, Signal> plucks; // each note is rendered once and placed many times
    std::uint32_t seed = 0x4D454E55u;
    for (int bar = 0; bar < 4; ++bar) {
        const Chord& chord = chords[static_cast<std::size_t>(bar)];
        const double at = bar * 4.0;
        // Rings 0.6 s into the next bar; in the last bar that tail wraps to the start of the loop.
        seq.place(at, Pad(chord.pad, 4.0 * beat, 0.6), 0.05);
        seq.place(at, Bass(NoteHz(chord.bass), 1.5 * beat, 500.0), 0.45);
        seq.place(at + 2.0, Bass(NoteHz(chord.bass + 7), 1.0 * beat, 400.0), 0.35);
        for (int step = 0; step < 8; ++step) {
            const double note = chord.pad[static_cast<std::size_t>(arp[step])] + 12.0;
            auto found = plucks.find(note);
            if (found == plucks.end()) found = plucks.emplace(note, Pluck(NoteHz(note), 1.2)).first;
            const Signal& pluck = found->second;
            seq.place(at + 0.5 * step, pluck, 0.22);
            // Three quarters of a beat later and much quieter. The last step of the last bar is at
            // 15.5, so its echo at 16.25 lands on beat 0.25.
            seq.place(at + 0.5 * step + 0.75, pluck, 0.07); // the echo
            // A new seed for each hit, so that no two shakers are the same noise.
            seq.place(at + 0.5 * step + 0.25, Shaker(seed++), step % 2 == 0 ? 0.05 : 0.08);
        }
        seq.place(at, Kick(), 0.4);
        seq.place(at + 2.5, Kick(), 0.25);
    }
    return Master(seq.take());
}

Signal RunMusic() {
    LoopSequencer seq(140, 32);
    const double beat = seq.beatSeconds();
    const std::vector<Chord> chords = {
        {45, {57, 60, 64}}, // Am
        {41, {57, 60, 65}}, // F
        {48, {55, 60, 64}}, // C
        {43, {55, 59, 62}}, // G
        {45, {57, 60, 64}}, // Am
        {41, {57, 60, 65}}, // F
        {43, {55, 59, 62}}, // G
        {40, {56, 59, 64}}, // E
    };
    // Semitones above the chord's root for each half beat: 12 is the octave, 7 the fifth.
    const int bassSteps[] = {0, 0, 12, 0, 0, 12, 0, 7};
    std::uint32_t seed = 0x52554E21u;
    const Signal kick = Kick();
    // Keyed by pitch alone, which works because length and brightness are the same for every step.
    // Chords share notes: 48 is both the fifth of F and the root of C.
    std::map<int, Signal> basses; // each bass note is rendered once and placed many times
    for (int bar = 0; bar < 8; ++bar) {
        const Chord& chord = chords[static_cast<std::size_t>(bar)];
        const double at = bar * 4.0;
        seq.place(at, Pad(chord.pad, 4.0 * beat, 0.3), 0.025);
        for (int step = 0; step < 8; ++step) {
            const int note = chord.bass + bassSteps[step];
            auto found = basses.find(note);
            if (found == basses.end())
                found = basses.emplace(note, Bass(NoteHz(note), 0.42 * beat, 1400.0)).first;
            seq.place(at + 0.5 * step, found->second, 0.42);
        }
        for (int b = 0; b < 4; ++b) {
            seq.place(at + b, kick, 0.85);
            // Snares fall on the second and fourth beat of the bar. The seed is shared with the
            // hi-hats, so reordering these lines changes the noise of the hits.
            if (b % 2 == 1) seq.place(at + b, Snare(seed++), 0.45);
            seq.place(at + b + 0.5, HiHat(seed++, 0.06), 0.22);
            seq.place(at + b + 0.25, HiHat(seed++, 0.03), 0.08);
            seq.place(at + b + 0.75, HiHat(seed++, 0.03), 0.08);
        }
    }
    struct Note {
        double beat;
        int midi;
        double length;
    };
    // Beats count from the start of the loop, not of the bar; the last note ends exactly at beat
    // 32.
    const Note melody[] = {
        {0, 76, 1},    {1, 74, 0.5},    {1.5, 72, 0.5},  {2, 69, 1},      {3, 72, 0.5},    {3.5, 74, 0.5},
        {4, 72, 1.5},  {5.5, 69, 0.5},  {6, 65, 1},      {7, 67, 1},      {8, 67, 0.5},    {8.5, 72, 0.5},
        {9, 76, 1},    {10, 74, 0.5},   {10.5, 72, 0.5}, {11, 74, 1},     {12, 71, 1.5},   {13.5, 67, 0.5},
        {14, 74, 1.5}, {15.5, 71, 0.5}, {16, 76, 1},     {17, 79, 0.5},   {17.5, 76, 0.5}, {18, 81, 1},
        {19, 79, 0.5}, {19.5, 76, 0.5}, {20, 77, 1.5},   {21.5, 76, 0.5}, {22, 72, 1},     {23, 69, 1},
        {24, 71, 0.5}, {24.5, 74, 0.5}, {25, 79, 1},     {26, 77, 0.5},   {26.5, 74, 0.5}, {27, 71, 1},
        {28, 68, 1},   {29, 71, 1},     {30, 76, 1.5},   {31.5, 68, 0.5},
    };
    // Notes sound for 90 % of their written length before the release, which sets them apart.
    for (const Note& note : melody)
        seq.place(note.beat, Lead(NoteHz(note.midi), note.length * beat * 0.9), 0.13);
    return Master(seq.take());
}

} // namespace kd::sfx
