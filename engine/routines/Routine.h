// Timed routines: C++20 coroutines owned by a component that wait frames, scaled seconds or real seconds.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>

namespace kd {

/// What a suspended routine waits for.
struct RoutineWait {
    enum class Kind { NextFrame, ScaledSeconds, RealSeconds };
    Kind kind = Kind::NextFrame;
    double seconds = 0.0;
};

/// The return type of a routine body: `Routine fly() { co_await waitSeconds(2); ... }`.
class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        std::exception_ptr error;

        Routine get_return_object() {
            return Routine{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    Routine(Routine&& other) noexcept : _handle(other._handle) { other._handle = nullptr; }
    Routine& operator=(Routine&&) = delete;
    Routine(const Routine&) = delete;
    ~Routine() {
        if (_handle) _handle.destroy();
    }

    /// Hands the coroutine over to the scheduler.
    std::coroutine_handle<promise_type> release() {
        auto h = _handle;
        _handle = nullptr;
        return h;
    }

private:
    explicit Routine(std::coroutine_handle<promise_type> h) : _handle(h) {}
    std::coroutine_handle<promise_type> _handle;
};

namespace detail {
struct WaitAwaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const noexcept {
        h.promise().wait = wait;
    }
    void await_resume() const noexcept {}
};
} // namespace detail

/// Waits until the next frame's routine phase.
inline detail::WaitAwaiter nextFrame() {
    return {{RoutineWait::Kind::NextFrame, 0.0}};
}
/// Waits this many seconds of scaled time (stands still at time scale 0); 0 or less waits one frame.
inline detail::WaitAwaiter waitSeconds(double seconds) {
    return {{RoutineWait::Kind::ScaledSeconds, seconds}};
}
/// Waits this many seconds of real time (runs on at time scale 0); 0 or less waits one frame.
inline detail::WaitAwaiter waitRealSeconds(double seconds) {
    return {{RoutineWait::Kind::RealSeconds, seconds}};
}

/// Names one started routine so that it can be stopped; a default handle names none.
struct RoutineHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

} // namespace kd
