// Frame pacing of the window: a fixed simulation step fed by real elapsed time, rendering apart from it.
#pragma once

namespace kd {

/// Accumulates real time and says how many fixed steps to simulate before the next drawing.
class WindowPacer {
public:
    /// Steps of `step` seconds; at most `maxSteps` per drawn frame (the rest of a long stall is dropped).
    explicit WindowPacer(double step = 1.0 / 60.0, int maxSteps = 5) : _step(step), _maxSteps(maxSteps) {}

    /// Adds `elapsed` real seconds and returns the number of whole steps now due.
    int advance(double elapsed) {
        if (elapsed > 0.0) _accumulator += elapsed;
        int steps = 0;
        while (_accumulator >= _step && steps < _maxSteps) {
            _accumulator -= _step;
            ++steps;
        }
        if (steps == _maxSteps && _accumulator >= _step) _accumulator = 0.0;
        return steps;
    }
    double step() const { return _step; }
    /// Changes the most steps per drawn frame (a host that ticks slowly while nothing needs the display's
    /// rate takes more steps a tick, so that the simulation keeps real time).
    void setMaxSteps(int maxSteps) { _maxSteps = maxSteps < 1 ? 1 : maxSteps; }
    /// Time carried over to the next frame, in seconds.
    double pending() const { return _accumulator; }

private:
    double _step;
    int _maxSteps;
    double _accumulator = 0.0;
};

} // namespace kd
