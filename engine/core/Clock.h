// Game time: the scaled and real (unscaled) frame times, their totals, the time scale and the frame index.
#pragma once

#include <cstdint>
#include <functional>

namespace kd {

/// One clock per scene; every engine service reads time from it and nothing in the simulation reads the wall
/// clock.
class Clock {
public:
    /// Starts the next frame with the given real step in seconds.
    void beginFrame(double unscaledStep);

    /// The index of the frame being stepped; 0 for the first frame, -1 before it.
    std::int64_t frame() const { return _frame; }
    /// Seconds of scaled time this frame (0 while the time scale is 0).
    float deltaTime() const { return static_cast<float>(_delta); }
    /// Seconds of real time this frame.
    float unscaledDeltaTime() const { return static_cast<float>(_unscaledDelta); }
    double deltaTimeD() const { return _delta; }
    double unscaledDeltaTimeD() const { return _unscaledDelta; }
    /// Scaled seconds since start.
    double time() const { return _time; }
    /// Real seconds since start.
    double unscaledTime() const { return _unscaledTime; }

    /// The factor applied to real time to get scaled time.
    float timeScale() const { return _timeScale; }
    /// Sets the time scale (negative values are refused with an exception); takes effect from the next frame.
    void setTimeScale(float scale);
    /// Called on every setTimeScale, with the new value (the trace's `timescale` line).
    void onTimeScaleSet(std::function<void(float)> observer) { _observer = std::move(observer); }

private:
    std::int64_t _frame = -1;
    double _delta = 0.0;
    double _unscaledDelta = 0.0;
    double _time = 0.0;
    double _unscaledTime = 0.0;
    float _timeScale = 1.0f;
    std::function<void(float)> _observer;
};

} // namespace kd
