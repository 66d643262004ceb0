// Exponential backoff after repeated failures, per key (a user name or a client address).
#pragma once

#include "backend/Storage.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace kd::backend {

/// How a key is slowed down. After `freeFailures` failures each further one makes the key wait
/// `firstDelay` seconds, doubling per failure up to `maxDelay`; there is never a permanent lock-out.
struct BackoffPolicy {
    int freeFailures = 5;
    UnixSeconds firstDelay = 1;
    UnixSeconds maxDelay = 300;
    UnixSeconds forgetAfter = 3600; ///< failures are forgotten after this long without a new one
    std::size_t maxKeys = 100000;   ///< memory bound: idle keys are dropped first when it is reached
};

/// Failure counts per key with their waits. Thread-safe.
class FailureBackoff {
public:
    /// A table following `policy`.
    explicit FailureBackoff(BackoffPolicy policy) : policy_(policy) {}

    /// Seconds `key` still has to wait at `now` (at least 1), or nothing when it may try.
    std::optional<UnixSeconds> waitFor(const std::string& key, UnixSeconds now);
    /// Counts a failure of `key` at `now`.
    void recordFailure(const std::string& key, UnixSeconds now);
    /// Clears `key`'s failures (after a success).
    void forget(const std::string& key);

private:
    struct State {
        int failures = 0;
        UnixSeconds lastFailure = 0;
    };

    UnixSeconds blockedUntil(const State& state) const;
    void makeRoom(UnixSeconds now);

    BackoffPolicy policy_;
    std::mutex mutex_;
    std::unordered_map<std::string, State> states_;
};

} // namespace kd::backend
