// The tween engine: a frame system that starts, advances, kills and completes tweens of transforms, colours,
// fill amounts and plain values, position shakes and delayed calls.
#pragma once

#include "engine/core/Math.h"
#include "engine/scene/FrameSystem.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Tween.h"
#include "engine/tween/ValueTween.h"

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace kd {

class Log;
class Random;
class Transform;

/// A target whose colour can be faded: sprites, images, labels (any engine object with color()/setColor()).
template <class T>
concept ColorTweenTarget = std::derived_from<T, Object> && requires(T& t, const T& ct, Color c) {
    { ct.color() } -> std::convertible_to<Color>;
    t.setColor(c);
};

/// A target with a fill amount 0..1: filled images (any engine object with fillAmount()/setFillAmount()).
template <class T>
concept FillTweenTarget = std::derived_from<T, Object> && requires(T& t, const T& ct, float f) {
    { ct.fillAmount() } -> std::convertible_to<float>;
    t.setFillAmount(f);
};

/// Owns and advances every tween of a scene.
///
/// Every tween is bound to a target object: a transform's tweens to its GameObject, a fade to the renderer
/// component, a value tween to the owner given. When the target is destroyed the tween is dropped silently at
/// its next step, without touching the target or running its callback.
///
/// Order within a frame (FramePhase::Tweens, after routines): tweens advance one after the other in the order
/// they were started, scaled ones by the scaled frame time, real-time ones by the real frame time. Each step
/// finishes the tween's work (value written, completion callback run) before the next tween steps. Tweens
/// started during this phase (by a completion callback, a setter) take their first step in the next frame;
/// a tween killed during the phase takes no further step, even when it comes later in the order.
///
/// Start values are read when a tween starts: at its first step, or when its delay ends.
class TweenEngine final : public FrameSystem {
public:
    /// An engine for `scene`: shakes draw from scene.random(), failing setters and callbacks go to
    /// scene.log().
    explicit TweenEngine(Scene& scene);
    ~TweenEngine() override;

    /// The scene's tween engine, added to the scene on first use.
    static TweenEngine& of(Scene& scene);

    /// The ease of tweens that name none (project-wide setting, initially OutQuad); applies to tweens made
    /// later.
    Ease defaultEase() const { return _defaultEase; }
    void setDefaultEase(Ease ease) { _defaultEase = ease; }

    // Moves. The per-axis forms tween one coordinate and leave the others to whoever else moves them.

    /// Tweens the local position to `to`.
    Tween& moveLocal(Transform& transform, Vec3 to, float duration);
    /// Tweens only the local x (y, z) to `to`.
    Tween& moveLocalX(Transform& transform, float to, float duration);
    Tween& moveLocalY(Transform& transform, float to, float duration);
    Tween& moveLocalZ(Transform& transform, float to, float duration);
    /// Tweens the world position to `to`.
    Tween& move(Transform& transform, Vec3 to, float duration);
    /// Tweens only the world x (y, z) to `to`.
    Tween& moveX(Transform& transform, float to, float duration);
    Tween& moveY(Transform& transform, float to, float duration);
    Tween& moveZ(Transform& transform, float to, float duration);

    // Rotations about z in degrees. Both modes end exactly on `degrees`.

    /// Tweens the local rotation to `degrees`, the shortest way or through the whole difference.
    Tween& rotateLocal(Transform& transform, float degrees, float duration,
                       RotateMode mode = RotateMode::Shortest);
    /// Tweens the world rotation to `degrees`, the shortest way or through the whole difference.
    Tween& rotate(Transform& transform, float degrees, float duration,
                  RotateMode mode = RotateMode::Shortest);

    // Scale.

    /// Tweens the local scale to `to`.
    Tween& scale(Transform& transform, Vec3 to, float duration);
    /// Tweens all three axes of the local scale to `to`.
    Tween& scale(Transform& transform, float to, float duration);
    /// Tweens only the local x (y, z) scale to `to`.
    Tween& scaleX(Transform& transform, float to, float duration);
    Tween& scaleY(Transform& transform, float to, float duration);
    Tween& scaleZ(Transform& transform, float to, float duration);

    /// Shakes the local position around where it is when the shake starts and ends exactly there: `vibrato`
    /// shakes over the whole duration (rounded, at least one), each offset at most `strength` from the start,
    /// each direction turned 180 ± `randomness` degrees from the last, coordinates rounded when `snapping`,
    /// offsets shrinking to zero when `fadeOut`. The shake takes one draw from the scene's random source when
    /// it starts, however many shakes it makes.
    Tween& shakePosition(Transform& transform, float duration, float strength, float vibrato = 10.0f,
                         float randomness = 90.0f, bool snapping = false, bool fadeOut = true);

    // Colours and fill amounts of any renderer type.

    /// Tweens the alpha of `target`'s colour to `to`, keeping whatever rgb it has meanwhile.
    template <ColorTweenTarget T> Tween& fadeAlpha(T& target, float to, float duration) {
        T* t = &target;
        return value<float>(
            target, [t] { return static_cast<Color>(t->color()).a; },
            [t](float a) {
                Color c = t->color();
                c.a = a;
                t->setColor(c);
            },
            to, duration);
    }
    /// Tweens the whole colour of `target` (alpha included) to `to`.
    template <ColorTweenTarget T> Tween& fadeColor(T& target, Color to, float duration) {
        T* t = &target;
        return value<Color>(
            target, [t] { return static_cast<Color>(t->color()); }, [t](Color c) { t->setColor(c); }, to,
            duration);
    }
    /// Tweens the fill amount of `target` to `to`.
    template <FillTweenTarget T> Tween& fillAmount(T& target, float to, float duration) {
        T* t = &target;
        return value<float>(
            target, [t] { return static_cast<float>(t->fillAmount()); },
            [t](float f) { t->setFillAmount(f); }, to, duration);
    }

    /// Tweens a value of type V (float, int, Vec2, Vec3, Color) through `getter` (read once, at the start)
    /// and `setter` (each step), bound to `owner`: once `owner` is destroyed neither is called again.
    template <class V>
    Tween& value(const Object& owner, std::type_identity_t<std::function<V()>> getter,
                 std::type_identity_t<std::function<void(V)>> setter, V to, float duration) {
        return add(std::make_shared<ValueTween<V>>(&owner, std::move(getter), std::move(setter), to, duration,
                                                   _defaultEase));
    }

    /// Calls `callback` after `delay` seconds of real time (setUnscaled(false) for scaled time). With an
    /// `owner` the call is bound to it: dropped when the owner is destroyed, killed by killAll(owner).
    Tween& delayedCall(float delay, std::function<void()> callback, const Object* owner = nullptr);

    /// Kills every active tween bound to `target`, without completion callbacks; returns how many.
    int killAll(const Object& target);
    /// Kills every active tween of `transform` (they are bound to its GameObject); returns how many.
    int killAll(const Transform& transform);
    /// Kills one tween (same as handle.kill()).
    void kill(const TweenHandle& tween) { tween.kill(); }
    /// Completes one tween (same as handle.complete()).
    void complete(const TweenHandle& tween) { tween.complete(); }

    /// The number of active tweens.
    std::size_t count() const;
    /// The number of active tweens bound to `target`.
    std::size_t countOf(const Object& target) const;

    /// Advances every tween by one frame: scaled ones by `scaledDelta`, real-time ones by `unscaledDelta`.
    /// Not re-entrant (throws std::logic_error when called from a tween's callback).
    void update(double scaledDelta, double unscaledDelta);
    /// Runs update() with the scene clock's frame times in the Tweens phase.
    void onPhase(FramePhase phase, Scene& scene) override;

private:
    /// Takes ownership of a new tween and returns it for chaining.
    Tween& add(std::shared_ptr<Tween> tween);
    Tween& addVec3(int channel, Transform& transform, unsigned axes, Vec3 to, float duration);

    Random& _random;
    Log& _log;
    std::vector<std::shared_ptr<Tween>> _tweens;
    Ease _defaultEase = Ease::OutQuad;
    bool _updating = false;
};

} // namespace kd
