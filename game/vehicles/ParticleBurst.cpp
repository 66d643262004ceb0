/*
 * Simulates sprite particles by hand, one scene object each. Enabling the component only marks a
 * pending start; the next update calls Play, moves the older particles, drops the finished ones
 * and then emits what each layer is due. emit builds a particle and advance ages, moves and fades
 * it, both reading the layer's settings through its index. Bursts are tracked by _burstDone and
 * steady emission by _rateCarry, both measured against _time.
 */
#include "game/vehicles/ParticleBurst.h"

#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <cmath>

namespace {
float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
// Fast at first, slowing towards the end: t 0.5 gives 0.75.
float outQuad(float t) {
    return 1.0f - (1.0f - t) * (1.0f - t);
}
} // namespace

// Sizes the per-layer state to Layers. update indexes that state for every layer while playing, so
// after adding layers Play must run again before the next update.
void ParticleBurst::Play() {
    _burstDone.assign(Layers.size(), false);
    _rateCarry.assign(Layers.size(), 0.0f);
    _time = 0.0f;
    _playing = true;
    _playPending = false;
}

void ParticleBurst::Clear() {
    for (auto& p : _particles) {
        if (kd::GameObject* o = p.object.get()) scene().destroy(o);
    }
    _particles.clear();
    _playing = false;
    _playPending = false;
}

std::size_t ParticleBurst::LiveCount() const {
    return _particles.size();
}

// A pending start counts too, so an effect that was just shown already reports true before its
// first update.
bool ParticleBurst::Playing() const {
    return _playPending || _playing || !_particles.empty();
}

// The first emission waits for the next update, so that whoever shows or creates the effect can place it
// first.
void ParticleBurst::onEnable() {
    _playPending = true;
}

void ParticleBurst::onDisable() {
    Clear();
}

void ParticleBurst::onDestroy() {
    // Children go with the object; world particles must be removed by hand.
    for (auto& p : _particles) {
        if (kd::GameObject* o = p.object.get(); o && p.layer < Layers.size() && Layers[p.layer].world)
            scene().destroy(o);
    }
    _particles.clear();
}

void ParticleBurst::update() {
    if (_playPending) Play();
    const kd::Clock& clock = scene().clock();
    const float dt = Unscaled ? clock.unscaledDeltaTime() : clock.deltaTime();

    // Particles emitted this frame start at their emission point; the older ones move on first.
    for (auto& p : _particles)
        advance(p, dt);
    // advance destroys an expired particle's object but leaves its entry, since it runs inside the
    // loop over the list; the entry goes here.
    std::erase_if(_particles, [](const Particle& p) { return !p.object || p.age >= p.life; });

    if (_playing) {
        bool burstsLeft = false;
        for (std::size_t i = 0; i < Layers.size(); ++i) {
            const ParticleLayer& layer = Layers[i];
            if (!_burstDone[i] && layer.burst > 0) {
                // _time grows only after the layers are handled, so a layer with delay 0 bursts in
                // the very update that starts the effect.
                if (_time >= layer.delay) {
                    for (int n = 0; n < layer.burst; ++n)
                        emit(i);
                    _burstDone[i] = true;
                } else {
                    burstsLeft = true;
                }
            }
            if (layer.rate > 0.0f && _time >= layer.delay) {
                // Carries the fraction over between frames: rate 30 at 0.02 s owes 0.6, so the
                // first frame emits nothing, and the second reaches 1.2, emits one and keeps 0.2.
                _rateCarry[i] += layer.rate * dt;
                while (_rateCarry[i] >= 1.0f) {
                    emit(i);
                    _rateCarry[i] -= 1.0f;
                }
                burstsLeft = true;
            }
        }
        _time += dt;
        if (!burstsLeft) _playing = false;
    }

    if (DestroyWhenDone && !_playing && _particles.empty()) scene().destroy(&gameObject());
}

void ParticleBurst::emit(std::size_t layerIndex) {
    const ParticleLayer& layer = Layers[layerIndex];
    kd::Scene& s = scene();
    kd::Random& random = s.random();
    const float angle = random.range(layer.angleMin, layer.angleMax) * kd::kDegToRad;
    const float speed = random.range(layer.speedMin, layer.speedMax);
    kd::Vec2 start = layer.offset;
    if (layer.spawnRadius > 0.0f) {
        const float a = random.range(0.0f, 360.0f) * kd::kDegToRad;
        // The square root spreads the starts evenly over the disc; without it they would crowd at
        // the centre. A draw of 0.25 gives half the radius, which encloses a quarter of the area.
        const float r = layer.spawnRadius * std::sqrt(random.value01());
        start = start + kd::Vec2{std::cos(a) * r, std::sin(a) * r};
    }
    kd::Vec2 velocity{std::cos(angle) * speed, std::sin(angle) * speed};

    kd::GameObject& object = s.createObject("Particle", layer.world ? nullptr : &gameObject());
    kd::Transform& t = object.transform();
    if (layer.world) {
        // World particles fly in the world: turn the direction by the emitter's own rotation.
        const float turn = transform().eulerZ() * kd::kDegToRad;
        // Plain 2D rotation: at a turn of 90 degrees, (1, 0) becomes (0, 1). Child particles skip
        // this because they inherit the emitter's rotation.
        velocity = {velocity.x * std::cos(turn) - velocity.y * std::sin(turn),
                    velocity.x * std::sin(turn) + velocity.y * std::cos(turn)};
        t.setPosition(transform().transformPoint({start.x, start.y, 0.0f}));
    } else {
        t.setLocalPosition({start.x, start.y, 0.0f});
    }
    if (_sprites.size() < Layers.size()) _sprites.resize(Layers.size());
    // The layer's asset is kept for its later particles and replaced only when the layer's sprite
    // path has changed.
    if (!_sprites[layerIndex] || _sprites[layerIndex]->path() != layer.sprite)
        _sprites[layerIndex].emplace(layer.sprite);
    auto& renderer = object.addComponent<kd::SpriteRenderer>(*_sprites[layerIndex], layer.size);
    renderer.sortingOrder = layer.sortingOrder;

    Particle p;
    p.object = &object;
    p.renderer = &renderer;
    p.layer = layerIndex;
    p.velocity = velocity;
    p.spin = random.range(layer.spinMin, layer.spinMax);
    // The floor keeps life above zero, because advance divides by it.
    p.life = std::max(0.01f, random.range(layer.lifeMin, layer.lifeMax));
    // The image's up is at 90 degrees, hence the subtraction: flight straight up needs no turn.
    // Unaligned layers get a random start turn only if spinMax is not 0.
    const float startTurn = layer.alignToFlight
                                ? std::atan2(velocity.y, velocity.x) * kd::kRadToDeg - 90.0f
                                : random.range(0.0f, 360.0f) * (layer.spinMax != 0.0f ? 1.0f : 0.0f);
    if (layer.world) {
        t.setEulerZ(startTurn);
    } else {
        t.setLocalEulerZ(startTurn);
    }
    _particles.push_back(p);
    // A zero step gives the new particle its starting scale and colour without moving or ageing
    // it.
    advance(_particles.back(), 0.0f);
}

void ParticleBurst::advance(Particle& p, float dt) {
    kd::GameObject* object = p.object.get();
    if (!object) return;
    p.age += dt;
    if (p.layer >= Layers.size()) p.age = p.life; // its layer was taken away
    if (p.age >= p.life) {
        scene().destroy(object);
        return;
    }
    const ParticleLayer& layer = Layers[p.layer];
    const float t = p.age / p.life;
    kd::Transform& tr = object->transform();
    const kd::Vec3 move{p.velocity.x * dt, p.velocity.y * dt, 0.0f};
    if (layer.world) {
        tr.setPosition(tr.position() + move);
    } else {
        tr.setLocalPosition(tr.localPosition() + move);
    }
    // The clamp stops a long frame from reversing the flight once drag * dt exceeds 1. Drag 2 at
    // 0.02 s keeps 0.96 of the speed.
    p.velocity = p.velocity * std::max(0.0f, 1.0f - layer.drag * dt);
    if (p.spin != 0.0f) tr.setLocalEulerZ(tr.localEulerZ() + p.spin * dt);
    // With the default 1 to 0 ranges, a particle at half its life has scale 0.25 but alpha 0.5, so
    // it shrinks sooner than it fades.
    const float s = lerp(layer.scaleStart, layer.scaleEnd, outQuad(t));
    tr.setLocalScale({s, s, 1.0f});
    kd::Color c = layer.tint;
    c.a *= std::clamp(lerp(layer.alphaStart, layer.alphaEnd, t), 0.0f, 1.0f);
    p.renderer->setColor(c);
}
