#include "engine/routines/RoutineScheduler.h"

#include "engine/core/Clock.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <string>

namespace kd {

namespace {
// Timed waits compare accumulated steps with a tolerance so that 90 steps of 1/60 s make 1.5 s.
constexpr double kTimeEpsilon = 1e-9;
} // namespace

RoutineScheduler::~RoutineScheduler() {
    for (auto& entry : _entries) {
        if (entry->handle) entry->handle.destroy();
    }
}

RoutineHandle RoutineScheduler::start(const Object* owner, Routine routine) {
    auto entry = std::make_unique<Entry>();
    entry->id = _nextId++;
    entry->owner = owner;
    entry->handle = routine.release();
    const RoutineHandle handle{entry->id};
    Entry& ref = *entry;
    _entries.push_back(std::move(entry));
    resume(ref);
    return handle;
}

void RoutineScheduler::resume(Entry& entry) {
    entry.running = true;
    entry.handle.resume();
    entry.running = false;
    auto& promise = entry.handle.promise();
    if (promise.error) {
        try {
            std::rethrow_exception(promise.error);
        } catch (const std::exception& e) {
            _log.error(std::string("routine failed: ") + e.what());
        } catch (...) {
            _log.error("routine failed with an unknown error");
        }
        finish(entry);
        return;
    }
    if (entry.handle.done() || entry.finished) {
        finish(entry);
        return;
    }
    entry.suspendedAtFrame = _clock.frame();
    entry.elapsed = 0.0;
}

void RoutineScheduler::finish(Entry& entry) {
    entry.finished = true;
    if (!entry.running && entry.handle) {
        entry.handle.destroy();
        entry.handle = nullptr;
    }
}

void RoutineScheduler::stop(RoutineHandle handle) {
    for (auto& entry : _entries) {
        if (entry->id == handle.id && !entry->finished) finish(*entry);
    }
}

void RoutineScheduler::stopAll(const Object* owner) {
    for (auto& entry : _entries) {
        if (entry->owner == owner && !entry->finished) finish(*entry);
    }
}

bool RoutineScheduler::running(RoutineHandle handle) const {
    return std::any_of(_entries.begin(), _entries.end(),
                       [&](const auto& e) { return e->id == handle.id && !e->finished; });
}

void RoutineScheduler::step() {
    const std::int64_t frame = _clock.frame();
    // Index loop: routines started during this phase are appended and wait for a later frame.
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        Entry& entry = *_entries[i];
        if (entry.finished || entry.suspendedAtFrame >= frame) continue;
        const RoutineWait& wait = entry.handle.promise().wait;
        bool due = false;
        switch (wait.kind) {
        case RoutineWait::Kind::NextFrame:
            due = true;
            break;
        case RoutineWait::Kind::ScaledSeconds:
            entry.elapsed += _clock.deltaTimeD();
            due = entry.elapsed + kTimeEpsilon >= wait.seconds;
            break;
        case RoutineWait::Kind::RealSeconds:
            entry.elapsed += _clock.unscaledDeltaTimeD();
            due = entry.elapsed + kTimeEpsilon >= wait.seconds;
            break;
        }
        if (due) resume(entry);
    }
    for (auto& entry : _entries) {
        if (entry->finished && entry->handle) {
            entry->handle.destroy();
            entry->handle = nullptr;
        }
    }
    std::erase_if(_entries, [](const auto& e) { return e->finished; });
}

std::size_t RoutineScheduler::count() const {
    return static_cast<std::size_t>(
        std::count_if(_entries.begin(), _entries.end(), [](const auto& e) { return !e->finished; }));
}

} // namespace kd
