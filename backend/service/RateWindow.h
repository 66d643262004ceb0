// Counting per key in fixed time windows, over the store's rate counts: registrations per address,
// analytics hits per address, new bests per player.
#pragma once

#include "backend/Storage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kd::backend {

/// At most `limit` per key in each window of `window` seconds (windows start at multiples of it).
struct RateLimit {
    std::int64_t limit = 10;
    UnixSeconds window = 3600;
};

/// The rules of one kind of count. The counts live in the store, so every server process on the database
/// counts the same keys; the object itself holds no state and is thread-safe.
class RateWindow {
public:
    /// Rules for counts stored under `scope`; throws std::invalid_argument for a limit or window below 1.
    RateWindow(std::string scope, RateLimit limit);

    /// Counts `amount` for `key` at `now`. Returns the seconds until the window ends (at least 1) when the
    /// count passed the limit with it, nothing when it stayed within.
    std::optional<UnixSeconds> take(Storage& storage, std::string_view key, UnixSeconds now,
                                    std::int64_t amount = 1) const;
    /// The seconds until the window ends when `key` has used up its limit, nothing while it has room.
    std::optional<UnixSeconds> full(Storage& storage, std::string_view key, UnixSeconds now) const;

private:
    UnixSeconds windowStart(UnixSeconds now) const;
    UnixSeconds untilNext(UnixSeconds now) const;

    std::string scope_;
    RateLimit limit_;
};

} // namespace kd::backend
