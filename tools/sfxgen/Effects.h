// The game's short sound effects, each a fixed recipe of oscillators, noise, filters and envelopes.
#pragma once

#include "tools/sfxgen/Synth.h"

namespace kd::sfx {

/// A quick band-passed noise whoosh for a lane change.
Signal LaneChange();
/// A bright two-note bell chime for a jewel.
Signal PickupJewel();
/// Two rising bubbly bloops for a fuel can.
Signal PickupFuel();
/// A rising bell arpeggio with a glittering noise sparkle for the invincibility item.
Signal PickupInvincibility();
/// A rising engine roar with an opening filter as the turbo kicks in.
Signal TurboStart();
/// A falling, closing engine sigh as the turbo runs out.
Signal TurboEnd();
/// A short crunch (thump, noise burst, debris crackle) for a smashed traffic car.
Signal Smash();
/// A bigger crash with a metallic ring for a wrecked police car.
Signal PoliceCrash();
/// A siren stab followed by a heavy thud for a catch.
Signal Catch();
/// A short bright tick for each step of the continue countdown.
Signal CountdownTick();
/// A soft pop for an interface button press.
Signal ButtonPress();

} // namespace kd::sfx
