// Per-key failure counting with doubling waits.
#include "backend/service/FailureBackoff.h"

#include <algorithm>

namespace kd::backend {

UnixSeconds FailureBackoff::blockedUntil(const State& state) const {
    const int over = state.failures - policy_.freeFailures;
    if (over < 0) return 0;
    UnixSeconds delay = policy_.firstDelay;
    for (int i = 0; i < over && delay < policy_.maxDelay; ++i)
        delay *= 2;
    return state.lastFailure + std::min(delay, policy_.maxDelay);
}

std::optional<UnixSeconds> FailureBackoff::waitFor(const std::string& key, UnixSeconds now) {
    std::lock_guard lock(mutex_);
    const auto found = states_.find(key);
    if (found == states_.end()) return std::nullopt;
    const UnixSeconds until = blockedUntil(found->second);
    if (until <= now) return std::nullopt;
    return until - now;
}

void FailureBackoff::recordFailure(const std::string& key, UnixSeconds now) {
    std::lock_guard lock(mutex_);
    auto found = states_.find(key);
    if (found == states_.end()) {
        if (states_.size() >= policy_.maxKeys) makeRoom(now);
        found = states_.emplace(key, State{}).first;
    }
    State& state = found->second;
    if (now - state.lastFailure > policy_.forgetAfter) state.failures = 0;
    ++state.failures;
    state.lastFailure = now;
}

void FailureBackoff::forget(const std::string& key) {
    std::lock_guard lock(mutex_);
    states_.erase(key);
}

void FailureBackoff::makeRoom(UnixSeconds now) {
    // Drop forgotten keys; if none were, drop keys that are not waiting; as a last resort, the oldest.
    std::erase_if(states_,
                  [&](const auto& item) { return now - item.second.lastFailure > policy_.forgetAfter; });
    if (states_.size() < policy_.maxKeys) return;
    std::erase_if(states_, [&](const auto& item) { return blockedUntil(item.second) <= now; });
    if (states_.size() < policy_.maxKeys) return;
    const auto oldest = std::min_element(states_.begin(), states_.end(), [](const auto& a, const auto& b) {
        return a.second.lastFailure < b.second.lastFailure;
    });
    states_.erase(oldest);
}

} // namespace kd::backend
