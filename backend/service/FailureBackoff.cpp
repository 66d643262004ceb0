// Per-key failure counting with doubling waits, over the store's failure records.
#include "backend/service/FailureBackoff.h"

#include <algorithm>

namespace kd::backend {

// The count that reaches `freeFailures` already blocks, for `firstDelay`. With the default policy,
// 5 failures wait 1 second, 6 wait 2, and 14 double up to 512, which the final min cuts to 300.
UnixSeconds FailureBackoff::blockedUntil(const FailureRecord& record) const {
    const int over = record.failures - policy_.freeFailures;
    if (over < 0) return 0;
    UnixSeconds delay = policy_.firstDelay;
    // Stopping once the cap is reached keeps a huge failure count from overflowing `delay`.
    for (int i = 0; i < over && delay < policy_.maxDelay; ++i)
        delay *= 2;
    return record.lastFailure + std::min(delay, policy_.maxDelay);
}

std::optional<UnixSeconds> FailureBackoff::waitFor(Storage& storage, std::string_view key,
                                                   UnixSeconds now) const {
    const auto record = storage.failuresOf(scope_, key);
    if (!record) return std::nullopt;
    const UnixSeconds until = blockedUntil(*record);
    // Equality counts as expired, so a returned wait is at least 1.
    if (until <= now) return std::nullopt;
    return until - now;
}

void FailureBackoff::recordFailure(Storage& storage, std::string_view key, UnixSeconds now) const {
    storage.recordFailure(scope_, key, now, policy_.forgetAfter);
}

void FailureBackoff::forget(Storage& storage, std::string_view key) const {
    storage.forgetFailures(scope_, key);
}

} // namespace kd::backend
