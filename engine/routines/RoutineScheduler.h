// Runs the routines of a scene: resumes each, in the order they were started, once its wait is over.
#pragma once

#include "engine/core/Object.h"
#include "engine/routines/Routine.h"

#include <memory>
#include <vector>

namespace kd {

class Clock;
class Log;

/// Keeps every running routine with its owner; a routine ends with its body, when stopped, or with its owner.
class RoutineScheduler {
public:
    explicit RoutineScheduler(const Clock& clock, Log& log) : _clock(clock), _log(log) {}
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    /// Starts `routine` for `owner`: runs its body at once up to its first wait, then schedules it.
    RoutineHandle start(const Object* owner, Routine routine);
    /// Stops one routine; a handle of a finished or stopped routine is ignored.
    void stop(RoutineHandle handle);
    /// Stops every routine of `owner`.
    void stopAll(const Object* owner);
    /// True while the routine named by `handle` has not finished or been stopped.
    bool running(RoutineHandle handle) const;
    /// Resumes every routine whose wait ended this frame (frame waits count frames, timed waits their clock).
    void step();
    /// The number of routines still scheduled.
    std::size_t count() const;

private:
    struct Entry {
        std::uint64_t id = 0;
        const Object* owner = nullptr;
        std::coroutine_handle<Routine::promise_type> handle;
        std::int64_t suspendedAtFrame = 0;
        double elapsed = 0.0;
        bool finished = false;
        bool running = false;
    };

    /// Resumes one entry and records how it came back (waiting again, finished or failed).
    void resume(Entry& entry);
    void finish(Entry& entry);

    const Clock& _clock;
    Log& _log;
    std::vector<std::unique_ptr<Entry>> _entries;
    std::uint64_t _nextId = 1;
};

} // namespace kd
