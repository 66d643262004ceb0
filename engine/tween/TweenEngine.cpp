/*
 * Creates tweens, keeps them in one list in start order and steps them once per frame. Each start
 * function builds a concrete tween with the current default ease and hands it to add(), which
 * returns a reference for chaining options. Killing or finishing a tween only marks it dead;
 * update() skips dead tweens and removes them from the list after its pass. The scene clock drives
 * update() through onPhase().
 */
#include "engine/tween/TweenEngine.h"

#include "engine/scene/Scene.h"
#include "engine/tween/ShakeTween.h"
#include "engine/tween/TransformTweens.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

namespace kd {

using tween_detail::kAxesAll;
using tween_detail::kAxisX;
using tween_detail::kAxisY;
using tween_detail::kAxisZ;
using tween_detail::Vec3Channel;

namespace {

/// A callback with no value of its own: runs once its delay is over.
class DelayedCall final : public Tween {
public:
    // The zero duration makes the tween finish in the same step in which its delay ends, so the
    // callback runs as an ordinary completion callback. A negative or non-finite delay throws from
    // setDelay().
    DelayedCall(const Object* owner, double delay, std::function<void()> callback)
        : Tween(owner, 0.0, Ease::Linear) {
        setDelay(static_cast<float>(delay));
        setUnscaled(true);
        onComplete(std::move(callback));
    }

private:
    void begin() override {}
    void apply(float) override {}
};

} // namespace

// Keeps references to the scene's random source and log, so both must outlive the engine.
TweenEngine::TweenEngine(Scene& scene) : _random(scene.random()), _log(scene.log()) {}

TweenEngine::~TweenEngine() = default;

TweenEngine& TweenEngine::of(Scene& scene) {
    if (auto* engine = scene.system<TweenEngine>()) return *engine;
    return scene.addSystem(std::make_unique<TweenEngine>(scene));
}

Tween& TweenEngine::add(std::shared_ptr<Tween> tween) {
    // Taken before the pointer is moved. The list holds pointers, so the reference stays good when
    // the list grows, but not once update() has dropped a dead tween that nobody else holds.
    Tween& ref = *tween;
    _tweens.push_back(std::move(tween));
    return ref;
}

// The channel travels as an int because the engine's header does not include the private header
// that declares Vec3Channel; the value must be one of its enumerators.
Tween& TweenEngine::addVec3(int channel, Transform& transform, unsigned axes, Vec3 to, float duration) {
    return add(std::make_shared<tween_detail::Vec3Tween>(transform, static_cast<Vec3Channel>(channel), axes,
                                                         to, duration, _defaultEase));
}

namespace {
constexpr int kLocal = static_cast<int>(Vec3Channel::LocalPosition);
constexpr int kWorld = static_cast<int>(Vec3Channel::Position);
constexpr int kScale = static_cast<int>(Vec3Channel::LocalScale);
} // namespace

Tween& TweenEngine::moveLocal(Transform& t, Vec3 to, float d) {
    return addVec3(kLocal, t, kAxesAll, to, d);
}
Tween& TweenEngine::moveLocalX(Transform& t, float to, float d) {
    // The zeros only fill the vector: the axis mask keeps y and z from being written. The other
    // single-axis forms work the same way.
    return addVec3(kLocal, t, kAxisX, {to, 0, 0}, d);
}
Tween& TweenEngine::moveLocalY(Transform& t, float to, float d) {
    return addVec3(kLocal, t, kAxisY, {0, to, 0}, d);
}
Tween& TweenEngine::moveLocalZ(Transform& t, float to, float d) {
    return addVec3(kLocal, t, kAxisZ, {0, 0, to}, d);
}
Tween& TweenEngine::move(Transform& t, Vec3 to, float d) {
    return addVec3(kWorld, t, kAxesAll, to, d);
}
Tween& TweenEngine::moveX(Transform& t, float to, float d) {
    return addVec3(kWorld, t, kAxisX, {to, 0, 0}, d);
}
Tween& TweenEngine::moveY(Transform& t, float to, float d) {
    return addVec3(kWorld, t, kAxisY, {0, to, 0}, d);
}
Tween& TweenEngine::moveZ(Transform& t, float to, float d) {
    return addVec3(kWorld, t, kAxisZ, {0, 0, to}, d);
}
Tween& TweenEngine::scale(Transform& t, Vec3 to, float d) {
    return addVec3(kScale, t, kAxesAll, to, d);
}
Tween& TweenEngine::scale(Transform& t, float to, float d) {
    return addVec3(kScale, t, kAxesAll, {to, to, to}, d);
}
Tween& TweenEngine::scaleX(Transform& t, float to, float d) {
    return addVec3(kScale, t, kAxisX, {to, 0, 0}, d);
}
Tween& TweenEngine::scaleY(Transform& t, float to, float d) {
    return addVec3(kScale, t, kAxisY, {0, to, 0}, d);
}
Tween& TweenEngine::scaleZ(Transform& t, float to, float d) {
    return addVec3(kScale, t, kAxisZ, {0, 0, to}, d);
}

Tween& TweenEngine::rotateLocal(Transform& t, float degrees, float d, RotateMode mode) {
    // The bool selects the rotation that is read and written: false for local, true for world.
    return add(std::make_shared<tween_detail::RotateTween>(t, false, degrees, mode, d, _defaultEase));
}

Tween& TweenEngine::rotate(Transform& t, float degrees, float d, RotateMode mode) {
    return add(std::make_shared<tween_detail::RotateTween>(t, true, degrees, mode, d, _defaultEase));
}

Tween& TweenEngine::shakePosition(Transform& t, float duration, float strength, float vibrato,
                                  float randomness, bool snapping, bool fadeOut) {
    const tween_detail::ShakeSettings settings{duration, strength, vibrato, randomness, snapping, fadeOut};
    // The random source is passed on by reference because the draw happens when the shake starts,
    // not here.
    return add(std::make_shared<tween_detail::ShakeTween>(t, settings, _random, _defaultEase));
}

// Without an owner the call has no life token, so killAll() never matches it and it has to be
// stopped through its handle.
Tween& TweenEngine::delayedCall(float delay, std::function<void()> callback, const Object* owner) {
    return add(std::make_shared<DelayedCall>(owner, delay, std::move(callback)));
}

// Only marks tweens dead and leaves the list alone, so a callback may call it while update() is
// walking the list.
int TweenEngine::killAll(const Object& target) {
    int killed = 0;
    for (auto& tween : _tweens) {
        if (tween->active() && tween->targets(target)) {
            tween->kill();
            ++killed;
        }
    }
    return killed;
}

int TweenEngine::killAll(const Transform& transform) {
    return killAll(transform.gameObject());
}

// Filters by active() because dead tweens stay in the list until the end of an update pass.
std::size_t TweenEngine::count() const {
    return static_cast<std::size_t>(
        std::count_if(_tweens.begin(), _tweens.end(), [](const auto& t) { return t->active(); }));
}

std::size_t TweenEngine::countOf(const Object& target) const {
    return static_cast<std::size_t>(std::count_if(
        _tweens.begin(), _tweens.end(), [&](const auto& t) { return t->active() && t->targets(target); }));
}

void TweenEngine::update(double scaledDelta, double unscaledDelta) {
    // A nested call would erase entries under the outer loop. When a callback lets this exception
    // escape, the outer pass catches and logs it like any other failure.
    if (_updating) throw std::logic_error("TweenEngine::update called while the tweens are being updated");
    _updating = true;
    // Tweens added from now on (by callbacks and setters) are past `count`: they take their first step next
    // frame.
    const std::size_t count = _tweens.size();
    // Walks by index because a callback that adds a tween may reallocate the list, which would
    // invalidate iterators.
    for (std::size_t i = 0; i < count; ++i) {
        Tween& tween =
            *_tweens[i]; // the list may grow meanwhile, but every tween stays where it is in memory
        // Catches tweens killed since the last pass as well as those killed by an earlier tween in
        // this one.
        if (!tween.active()) continue;
        try {
            tween.advance(tween.unscaled() ? unscaledDelta : scaledDelta);
        } catch (const std::exception& e) {
            // Stopped so that it does not fail again every frame; the loop then goes on with the
            // next tween.
            tween.kill();
            _log.error(std::string("tween failed and was stopped: ") + e.what());
        }
    }
    // Removal waits until the loop is over so that the indices stay valid, and it keeps the
    // remaining tweens in start order.
    std::erase_if(_tweens, [](const auto& t) { return !t->active(); });
    _updating = false;
}

void TweenEngine::onPhase(FramePhase phase, Scene& scene) {
    if (phase != FramePhase::Tweens) return;
    update(scene.clock().deltaTimeD(), scene.clock().unscaledDeltaTimeD());
}

} // namespace kd
