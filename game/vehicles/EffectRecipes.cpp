/*
 * Describes the particle effects for pickups, collisions, the crash, the exhaust and the turbo as
 * lists of layers. Two helpers supply starting values, `ring` for a widening ring and `spray` for
 * thrown sprites, and the recipes then override single fields. Crash starts from the layers of
 * Collision, so a change there alters both. Each call returns a fresh list by value, so a caller
 * may change its copy without affecting later effects. One-time effects set a burst count, while
 * Exhaust and TurboSparks set a rate and keep emitting.
 */
#include "game/vehicles/EffectRecipes.h"

#include "game/vehicles/DrawOrder.h"

namespace effect_recipes {
namespace {
constexpr const char* Spark = "sprites/world/fx_spark.svg";
constexpr const char* Smoke = "sprites/world/fx_smoke.svg";
constexpr const char* SmokeDark = "sprites/world/fx_smoke_dark.svg";
constexpr const char* Star = "sprites/world/fx_star.svg";
constexpr const char* Glint = "sprites/world/fx_glint.svg";
constexpr const char* Debris = "sprites/world/fx_debris.svg";
constexpr const char* Glass = "sprites/world/fx_glass.svg";
constexpr const char* Impact = "sprites/world/fx_impact.svg";

// A coloured ring that bursts open and fades.
ParticleLayer ring(const char* sprite, float life) {
    // With a size of 1.28 the ring grows from 0.32 to 1.6 units across. Equal minimum and maximum
    // life make it last exactly `life`, with no random spread.
    ParticleLayer l;
    l.sprite = sprite;
    l.size = {1.28f, 1.28f};
    l.burst = 1;
    l.lifeMin = l.lifeMax = life;
    l.scaleStart = 0.25f;
    l.scaleEnd = 1.25f;
    l.alphaStart = 1.0f;
    l.alphaEnd = 0.0f;
    l.sortingOrder = DrawOrder::PickupEffect;
    return l;
}

// Sprites thrown outwards all round that shrink away.
ParticleLayer spray(const char* sprite, kd::Vec2 size, int count, float speedMin, float speedMax,
                    float life) {
    // The defaults shrink a sprite to a tenth and leave it at alpha 0.2, so it vanishes mainly by
    // size. Recipes whose sprites grow instead set alphaEnd to 0, or the sprite would pop out of
    // view at the end.
    ParticleLayer l;
    l.sprite = sprite;
    l.size = size;
    l.burst = count;
    l.speedMin = speedMin;
    l.speedMax = speedMax;
    // Lives vary between three quarters of `life` and the whole, so the sprites don't vanish
    // together: 0.6 gives 0.45 to 0.6.
    l.lifeMin = life * 0.75f;
    l.lifeMax = life;
    l.drag = 2.5f;
    l.scaleStart = 1.0f;
    l.scaleEnd = 0.1f;
    l.alphaStart = 1.0f;
    l.alphaEnd = 0.2f;
    l.sortingOrder = DrawOrder::PickupEffect;
    return l;
}
} // namespace

std::vector<ParticleLayer> PickupJewel() {
    ParticleLayer glints = spray(Glint, {0.42f, 0.42f}, 6, 1.4f, 2.6f, 0.45f);
    glints.tint = kd::Color::hex(0xBFF4FF);
    glints.spinMin = -180.0f;
    glints.spinMax = 180.0f;
    // A single glint with speed 0 stays in the middle and swells from 0.36 to 1.17 units while it
    // fades.
    ParticleLayer core = spray(Glint, {0.9f, 0.9f}, 1, 0.0f, 0.0f, 0.3f);
    core.scaleStart = 0.4f;
    core.scaleEnd = 1.3f;
    core.alphaEnd = 0.0f;
    return {ring("sprites/world/fx_ring_jewel.svg", 0.35f), glints, core};
}

std::vector<ParticleLayer> PickupFuel() {
    ParticleLayer drops = spray(Spark, {0.14f, 0.4f}, 8, 2.0f, 3.4f, 0.35f);
    drops.tint = kd::Color::hex(0xFF9F1C);
    // The sprite is long and narrow, 0.14 by 0.4, so it has to turn along its path to read as a
    // streak.
    drops.alignToFlight = true;
    ParticleLayer puff = spray(Smoke, {0.6f, 0.6f}, 3, 0.3f, 0.8f, 0.5f);
    puff.tint = kd::Color::hex(0xFFD08A, 0.8f);
    // Reverses spray's shrinking: the puff spreads from 0.3 to 0.84 units.
    puff.scaleStart = 0.5f;
    puff.scaleEnd = 1.4f;
    puff.alphaEnd = 0.0f;
    return {ring("sprites/world/fx_ring_fuel.svg", 0.35f), puff, drops};
}

std::vector<ParticleLayer> PickupInvincibility() {
    ParticleLayer stars = spray(Star, {0.36f, 0.36f}, 8, 1.8f, 3.0f, 0.6f);
    stars.spinMin = -360.0f;
    stars.spinMax = 360.0f;
    stars.scaleEnd = 0.3f;
    ParticleLayer glints = spray(Glint, {0.5f, 0.5f}, 4, 0.6f, 1.4f, 0.45f);
    glints.tint = kd::Color::hex(0xFFE680);
    ParticleLayer second = ring("sprites/world/fx_ring_invincibility.svg", 0.45f);
    // The second ring starts 0.08 later, lives longer and grows to about 2.18 units, so it follows
    // the first outwards and is still visible when that one ends at 0.35.
    second.delay = 0.08f;
    second.scaleEnd = 1.7f;
    return {ring("sprites/world/fx_ring_invincibility.svg", 0.35f), second, stars, glints};
}

std::vector<ParticleLayer> Collision() {
    // One flash that stays at the contact point and is gone after 0.22 at the latest, well before
    // the debris and smoke.
    ParticleLayer impact = spray(Impact, {1.2f, 1.2f}, 1, 0.0f, 0.0f, 0.22f);
    impact.scaleStart = 0.5f;
    impact.scaleEnd = 1.1f;
    impact.alphaEnd = 0.0f;
    impact.spinMin = -90.0f;
    impact.spinMax = 90.0f;
    ParticleLayer sparks = spray(Spark, {0.16f, 0.48f}, 10, 3.0f, 6.0f, 0.35f);
    sparks.alignToFlight = true;
    sparks.tint = kd::Color::hex(0xFFE27A);
    ParticleLayer debris = spray(Debris, {0.24f, 0.24f}, 6, 2.0f, 4.0f, 0.6f);
    debris.spinMin = -540.0f;
    debris.spinMax = 540.0f;
    debris.scaleEnd = 0.6f;
    ParticleLayer smoke = spray(Smoke, {0.64f, 0.64f}, 3, 0.3f, 0.9f, 0.8f);
    smoke.scaleStart = 0.6f;
    smoke.scaleEnd = 1.6f;
    smoke.alphaStart = 0.8f;
    smoke.alphaEnd = 0.0f;
    std::vector<ParticleLayer> layers{smoke, debris, sparks, impact};
    // spray sets the pickup order, which is too low here; this lifts all four layers over every
    // car.
    for (auto& l : layers)
        l.sortingOrder = DrawOrder::Effect;
    return layers;
}

std::vector<ParticleLayer> Crash() {
    std::vector<ParticleLayer> layers = Collision();
    for (auto& l : layers) {
        // Half as many again in whole numbers, rounded down: 3 becomes 4, 6 becomes 9, 10 becomes
        // 15, and the single impact stays 1.
        l.burst += l.burst / 2;
        l.lifeMin *= 1.4f;
        l.lifeMax *= 1.4f;
    }
    // Glass and dark smoke are made after the loop, so their counts and lives are used as written
    // and not enlarged. Both need the effect order set by hand, since Collision's own loop has
    // already run.
    ParticleLayer glass = spray(Glass, {0.2f, 0.2f}, 8, 1.5f, 3.5f, 0.7f);
    glass.spinMin = -720.0f;
    glass.spinMax = 720.0f;
    glass.scaleEnd = 0.5f;
    glass.sortingOrder = DrawOrder::Effect;
    // Dark smoke that hangs over the wreck while the run waits for the player's answer.
    ParticleLayer dark = spray(SmokeDark, {0.64f, 0.64f}, 4, 0.2f, 0.6f, 2.4f);
    dark.scaleStart = 0.7f;
    dark.scaleEnd = 2.0f;
    dark.alphaStart = 0.85f;
    dark.alphaEnd = 0.0f;
    dark.drag = 1.0f;
    dark.sortingOrder = DrawOrder::Effect;
    layers.insert(layers.begin(), dark);
    layers.push_back(glass);
    return layers;
}

std::vector<ParticleLayer> Exhaust() {
    std::vector<ParticleLayer> layers;
    // One layer for each tail pipe, 0.1 to either side of the emitter's centre, alike in all else.
    for (float x : {-0.1f, 0.1f}) {
        ParticleLayer puff;
        puff.sprite = "sprites/world/player_exhaust.svg";
        puff.size = {0.32f, 0.32f};
        puff.rate = 9.0f;
        puff.offset = {x, 0.0f};
        puff.world = true;
        puff.speedMin = 0.4f;
        puff.speedMax = 0.9f;
        // A fan of 40 degrees around 270, which points straight back from the car.
        puff.angleMin = 250.0f;
        puff.angleMax = 290.0f;
        puff.lifeMin = 0.3f;
        puff.lifeMax = 0.45f;
        puff.scaleStart = 0.6f;
        puff.scaleEnd = 1.5f;
        puff.alphaStart = 0.75f;
        puff.alphaEnd = 0.0f;
        puff.spinMin = -90.0f;
        puff.spinMax = 90.0f;
        puff.sortingOrder = DrawOrder::CarExhaust;
        layers.push_back(puff);
    }
    return layers;
}

std::vector<ParticleLayer> TurboSparks() {
    ParticleLayer sparks;
    sparks.sprite = Spark;
    sparks.size = {0.1f, 0.3f};
    sparks.tint = kd::Color::hex(0xFFD23A);
    // With lives of at most 0.3, a rate of 24 keeps about seven sparks alive at once. A longer
    // life raises that number in proportion.
    sparks.rate = 24.0f;
    sparks.world = true;
    // Sparks start scattered around one point instead of at two pipes, and their fan of 30 degrees
    // is narrower than the exhaust's.
    sparks.spawnRadius = 0.12f;
    sparks.speedMin = 1.5f;
    sparks.speedMax = 3.0f;
    sparks.angleMin = 255.0f;
    sparks.angleMax = 285.0f;
    sparks.alignToFlight = true;
    sparks.lifeMin = 0.15f;
    sparks.lifeMax = 0.3f;
    sparks.scaleStart = 1.0f;
    sparks.scaleEnd = 0.2f;
    sparks.alphaEnd = 0.0f;
    sparks.sortingOrder = DrawOrder::CarExhaust;
    return {sparks};
}
} // namespace effect_recipes
