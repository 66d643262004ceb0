// The music loops' instruments: each renders one note or hit as a signal that the sequencer places.
#pragma once

#include "tools/sfxgen/Synth.h"

#include <cstdint>
#include <vector>

namespace kd::sfx {

/// A round kick drum: a pitch-dropping sine with a short click.
Signal Kick();
/// A snare: band-passed noise over a short tone; `seed` varies the noise between hits.
Signal Snare(std::uint32_t seed);
/// A closed hi-hat tick; `seed` varies the noise between hits.
Signal HiHat(std::uint32_t seed, double length);
/// A soft shaker on the offbeats.
Signal Shaker(std::uint32_t seed);
/// A filtered saw bass note of `seconds`, with a plucky filter envelope.
Signal Bass(double hz, double seconds, double brightness);
/// A soft additive pluck (a muted harp or kalimba) ringing for about `seconds`.
Signal Pluck(double hz, double seconds);
/// A warm pad of several notes with slow attack and release; it rings on `release` seconds after `seconds`.
Signal Pad(const std::vector<double>& notes, double seconds, double release);
/// A square lead with delayed vibrato.
Signal Lead(double hz, double seconds);

} // namespace kd::sfx
