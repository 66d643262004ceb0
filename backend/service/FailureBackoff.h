// Exponential backoff after repeated failures, per key (a user name or a client address), kept in storage.
#pragma once

#include "backend/Storage.h"

#include <optional>
#include <string>
#include <string_view>

namespace kd::backend {

/// How a key is slowed down. After `freeFailures` failures each further one makes the key wait
/// `firstDelay` seconds, doubling per failure up to `maxDelay`; there is never a permanent lock-out.
struct BackoffPolicy {
    int freeFailures = 5;
    UnixSeconds firstDelay = 1;
    UnixSeconds maxDelay = 300;
    UnixSeconds forgetAfter = 3600; ///< failures are forgotten after this long without a new one
};

/// The backoff rules of one kind of key. The counts live in the store, so every server process on the
/// database throttles the same keys; the object itself holds no state and is thread-safe.
class FailureBackoff {
public:
    /// Rules for keys stored under `scope` (e.g. "userName").
    FailureBackoff(std::string scope, BackoffPolicy policy) : scope_(std::move(scope)), policy_(policy) {}

    /// Seconds `key` still has to wait at `now` (at least 1), or nothing when it may try.
    std::optional<UnixSeconds> waitFor(Storage& storage, std::string_view key, UnixSeconds now) const;
    /// Counts a failure of `key` at `now`.
    void recordFailure(Storage& storage, std::string_view key, UnixSeconds now) const;
    /// Clears `key`'s failures (after a success).
    void forget(Storage& storage, std::string_view key) const;
    /// The moment a key with `record` may try again (0 or earlier: it may try now).
    UnixSeconds blockedUntil(const FailureRecord& record) const;

private:
    std::string scope_;
    BackoffPolicy policy_;
};

} // namespace kd::backend
