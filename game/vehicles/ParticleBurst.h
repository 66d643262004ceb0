// Particle bursts and trails made of sprites that fly, spin, shrink and fade, then remove themselves.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/Assets.h"
#include "engine/scene/Component.h"

#include <optional>
#include <string>
#include <vector>

namespace kd {
class GameObject;
class SpriteRenderer;
} // namespace kd

/// One kind of particle of an effect: its art, how many, and how each one moves and fades over its life.
struct ParticleLayer {
    std::string sprite;                   ///< image path relative to the assets folder
    kd::Vec2 size{0.3f, 0.3f};            ///< world size at scale 1
    kd::Color tint{};                     ///< multiplied into the image; its alpha scales the fade
    int burst = 0;                        ///< particles emitted at once when the effect plays
    float rate = 0.0f;                    ///< particles per second emitted for as long as the effect is shown
    float delay = 0.0f;                   ///< seconds between the effect's start and this layer's burst
    float lifeMin = 0.4f, lifeMax = 0.6f; ///< seconds each particle lives
    float speedMin = 0.0f, speedMax = 0.0f; ///< units per second at emission
    float angleMin = 0.0f,
          angleMax = 360.0f;  ///< flight direction, degrees counter-clockwise from +x (emitter frame)
    kd::Vec2 offset{};        ///< emission point in the emitter's frame
    float spawnRadius = 0.0f; ///< particles start up to this far from the emission point
    float drag = 0.0f;        ///< share of the speed lost per second
    float scaleStart = 1.0f, scaleEnd = 0.0f; ///< scale over the life (out-quad)
    float alphaStart = 1.0f, alphaEnd = 0.0f; ///< alpha over the life (linear)
    float spinMin = 0.0f, spinMax = 0.0f;     ///< degrees per second
    bool alignToFlight = false;               ///< turns the image's up along its direction of flight
    bool world = false; ///< particles stay where they were emitted instead of moving with the emitter
    int sortingOrder = 0;
};

/// Plays its layers each time its object is shown (and on Play()); particles are child objects (or world
/// objects for world layers) that it moves every frame and removes at the end of their life. Runs on scaled
/// time unless `Unscaled`; with `DestroyWhenDone` the effect's object removes itself once every burst has
/// played out.
class ParticleBurst : public kd::Component {
public:
    std::vector<ParticleLayer> Layers;
    /// Runs on real time, so it plays on while the run is frozen.
    bool Unscaled = false;
    /// Destroys its own object once all bursts are emitted and no particle is left (never with rate layers).
    bool DestroyWhenDone = false;

    /// Starts the layers again from their beginning; live particles stay.
    void Play();
    /// Removes every live particle at once and stops emitting until the next Play().
    void Clear();
    /// Number of live particles.
    std::size_t LiveCount() const;
    /// True while a burst is still to come or particles are alive.
    bool Playing() const;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void update() override;

private:
    struct Particle {
        kd::Ref<kd::GameObject> object;
        kd::SpriteRenderer* renderer = nullptr;
        std::size_t layer = 0; // index into Layers
        kd::Vec2 velocity{};
        float spin = 0.0f;
        float age = 0.0f;
        float life = 1.0f;
    };
    void emit(std::size_t layerIndex);
    void advance(Particle& p, float dt);

    std::vector<Particle> _particles;
    std::vector<std::optional<kd::CheckedAsset>> _sprites; // per layer, checked on its first particle
    std::vector<bool> _burstDone;                          // per layer, since the last Play
    std::vector<float> _rateCarry; // per layer: fractional particles owed by rate layers
    float _time = 0.0f;            // seconds since the last Play
    bool _playing = false;
    bool _playPending = false;
};
