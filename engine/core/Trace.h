// The JSON-lines trace of a run: one object a line with the frame ("f") and the kind ("k").
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace kd {

class Clock;

/// Collects trace lines; writes them to a stream when one is attached and tells observers of each line.
class Trace {
public:
    using Observer = std::function<void(const nlohmann::json&)>;

    explicit Trace(const Clock& clock) : _clock(clock) {}

    /// Writes subsequent lines to `out` (nullptr: write nowhere). The stream must outlive the trace.
    void attach(std::ostream* out) { _out = out; }
    /// With `on`, the stream is flushed after every line, so that a reader following the file sees each
    /// line as it happens (a window run); off by default, as headless runs write many lines a frame.
    void flushEachLine(bool on) { _flushEachLine = on; }
    /// Calls `observer` with every later line, whether or not a stream is attached.
    void observe(Observer observer) { _observers.push_back(std::move(observer)); }
    /// True when lines go anywhere; callers may skip building costly fields otherwise.
    bool enabled() const { return _out != nullptr || !_observers.empty(); }
    /// Emits one line of `kind` with the given extra fields (an object or null), stamped with the current
    /// frame.
    void emit(const std::string& kind, nlohmann::json fields = nullptr);

private:
    const Clock& _clock;
    std::ostream* _out = nullptr;
    bool _flushEachLine = false;
    std::vector<Observer> _observers;
};

} // namespace kd
