// The two music loops, written by a small step sequencer into a circular buffer so that they loop seamlessly.
#pragma once

#include "tools/sfxgen/Synth.h"

namespace kd::sfx {

/// Places notes on a beat grid in a loop of whole beats; what rings past the end wraps to the start.
class LoopSequencer {
public:
    /// A loop of `beats` beats at `bpm`; the beat length is rounded to whole samples.
    LoopSequencer(int bpm, int beats);
    /// Adds `note` times `gain` starting at `beat` (fractions allowed), wrapping around the loop.
    void place(double beat, const Signal& note, double gain);
    /// Seconds per beat as rendered.
    double beatSeconds() const;
    /// The loop so far.
    const Signal& loop() const { return _loop; }
    Signal take() { return std::move(_loop); }

private:
    std::size_t _beatSamples;
    Signal _loop;
};

/// The relaxed menu loop: 4 bars at 90 BPM of pad, pluck arpeggio with echo, soft bass and shaker.
Signal MenuMusic();
/// The driving run loop: 8 bars at 140 BPM of four-on-the-floor drums, pulsing bass and a lead.
Signal RunMusic();

} // namespace kd::sfx
