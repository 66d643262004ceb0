// The particle layers of the game's effects: pickup bursts, the collision burst, the crash, the exhaust.
#pragma once

#include "game/vehicles/ParticleBurst.h"

#include <vector>

namespace effect_recipes {
/// A cyan ring with sparkles: a jewel taken.
std::vector<ParticleLayer> PickupJewel();
/// An orange ring with a splash of fuel drops: a fuel can taken.
std::vector<ParticleLayer> PickupFuel();
/// A gold ring with spinning stars: an invincibility star taken.
std::vector<ParticleLayer> PickupInvincibility();
/// A comic impact with sparks, debris and smoke: a traffic car smashed.
std::vector<ParticleLayer> Collision();
/// The catch: a bigger impact with sparks, glass, debris and dark smoke that lingers.
std::vector<ParticleLayer> Crash();
/// Puffs from the two tail pipes that stay behind in the world (continuous).
std::vector<ParticleLayer> Exhaust();
/// Sparks streaming from the turbo flames (continuous).
std::vector<ParticleLayer> TurboSparks();
} // namespace effect_recipes
