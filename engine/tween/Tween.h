// One running tween with its builder-style options, and TweenHandle: a handle that reads as none once the
// tween has finished, been killed or dropped.
#pragma once

#include "engine/core/Object.h"
#include "engine/tween/Ease.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace kd {

class Tween;
class TweenEngine;

/// How a tween with more than one loop plays its legs.
enum class LoopType {
    Restart, ///< every leg runs start → end; the value jumps back to the start between legs
    Yoyo,    ///< legs alternate start → end, end → start (the return leg mirrors time: ease(1 - t))
};

/// How a rotation tween turns towards its end angle (both read the start angle normalised into [0, 360)).
enum class RotateMode {
    Shortest, ///< the difference wrapped into [-180, 180]: never more than half a turn
    Whole,    ///< the difference as given: 0 → 359 is almost a full turn, -270 from 180 is 1.25 turns
};

/// Names one tween for kill, complete and queries; a default handle names none. Cheap to copy.
class TweenHandle {
public:
    TweenHandle() = default;

    /// True while the tween waits out its delay or runs; false once finished, killed, dropped or for none.
    bool active() const;
    /// Same as active(): "is a tween held and still going".
    explicit operator bool() const { return active(); }
    /// Stops the tween where it is, without its completion callback; nothing if not active.
    void kill() const;
    /// Applies the end value, runs the completion callback and removes the tween; nothing on infinite loops.
    void complete() const;
    /// Forgets the tween (does not stop it).
    void reset() { _tween.reset(); }
    /// The tween while it is active, otherwise nullptr.
    Tween* get() const;
    /// True when both name the same tween (or both none).
    bool operator==(const TweenHandle& o) const {
        return !_tween.owner_before(o._tween) && !o._tween.owner_before(_tween);
    }

private:
    friend class Tween;
    explicit TweenHandle(std::weak_ptr<Tween> tween) : _tween(std::move(tween)) {}
    std::weak_ptr<Tween> _tween;
};

/// A tween owned by the TweenEngine. The engine's start functions return a `Tween&` for chaining options
/// right away (`engine.scale(t, 1.0f, 0.3f).setEase(Ease::OutBack).setDelay(0.2f)`); keep a TweenHandle,
/// never the reference, to reach it later. Options are meant to be set before the tween's first frame.
class Tween : public std::enable_shared_from_this<Tween> {
public:
    virtual ~Tween() = default;
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    /// Sets the easing curve (until called: the engine's default ease at the time the tween was made).
    Tween& setEase(Ease ease);
    /// Waits `seconds` (of the tween's own time, scaled or real) once before the first leg; start values are
    /// read when the delay ends.
    Tween& setDelay(float seconds);
    /// Plays `loops` legs (1 by default; -1 or any negative: forever, never completing) of the given type.
    Tween& setLoops(int loops, LoopType type = LoopType::Restart);
    /// Advances on real time (true: runs at time scale 0) or on scaled time (false, the default except for
    /// delayed calls).
    Tween& setUnscaled(bool unscaled = true);
    /// Treats the end value as an offset from the start value read when the tween starts.
    Tween& setRelative(bool relative = true);
    /// Runs once when the last leg ends or the tween is completed; never on infinite loops, never when it is
    /// killed or its target is destroyed. May start or kill tweens, this one included.
    Tween& onComplete(std::function<void()> callback);

    /// A handle to this tween.
    TweenHandle handle() { return TweenHandle(weak_from_this()); }
    /// Lets `TweenHandle h = engine.fadeAlpha(...).setLoops(-1, LoopType::Yoyo);` read naturally.
    operator TweenHandle() { return handle(); }

    /// True while waiting out the delay or running; false once finished, killed or dropped.
    bool active() const { return _state != State::Dead; }
    /// True once the delay is over and the start values were read.
    bool started() const { return _state == State::Running; }
    /// Seconds of one leg.
    float duration() const { return static_cast<float>(_duration); }
    /// Seconds waited before the first leg.
    float delay() const { return static_cast<float>(_delay); }
    /// Legs to play; negative means forever.
    int loops() const { return _loops; }
    /// How the legs follow one another.
    LoopType loopType() const { return _loopType; }
    /// The easing curve of every leg.
    Ease ease() const { return _ease; }
    /// True when it advances on real time.
    bool unscaled() const { return _unscaled; }
    /// True when the end value is an offset from the start value.
    bool relative() const { return _relative; }
    /// True when `target` is the object this tween is bound to.
    bool targets(const Object& target) const { return _targetLife && _targetLife == target.lifeToken(); }

    /// Stops at once, leaving the value where it is; no completion callback. Nothing if not active.
    void kill();
    /// Jumps to the end value (the start value after an even number of yoyo legs), runs the completion
    /// callback, and removes the tween; reads the start values first if the delay has not ended. Nothing on
    /// infinite loops, on a tween that is not active, or when the target is destroyed (then the tween is
    /// dropped silently).
    void complete();

protected:
    /// A tween of one leg of `duration` seconds bound to `target` (nullptr: bound to nothing, never dropped).
    Tween(const Object* target, double duration, Ease ease);

    /// Reads the start values (called once, when the delay ends).
    virtual void begin() = 0;
    /// Writes the value at eased progress `p` (0 = start, 1 = end; may leave 0..1 for overshooting eases).
    virtual void apply(float p) = 0;
    /// Writes the value after the last leg: the end value when `atEnd`, else the start value.
    virtual void applyFinal(bool atEnd) { apply(atEnd ? 1.0f : 0.0f); }

private:
    friend class TweenEngine;
    enum class State : std::uint8_t { Waiting, Running, Dead };

    /// Advances by `dt` seconds of the tween's own time; drops it silently when its target is gone.
    void advance(double dt);
    bool targetAlive() const { return !_targetLife || _targetLife->alive; }
    void start();
    void finish();

    std::shared_ptr<LifeToken> _targetLife;
    std::function<void()> _onComplete;
    double _duration = 0.0;
    double _delay = 0.0;
    double _delayElapsed = 0.0;
    double _time = 0.0;
    int _loops = 1;
    LoopType _loopType = LoopType::Restart;
    Ease _ease = Ease::OutQuad;
    State _state = State::Waiting;
    bool _unscaled = false;
    bool _relative = false;
};

} // namespace kd
