/*
 * Limits how much a key may use per fixed time window, with the counts kept in storage. Each call
 * maps `now` to its window's start, which selects the counter. Calls either add to that counter or
 * just read it, and a refusal carries the seconds until the next window.
 */
#include "backend/service/RateWindow.h"

#include <stdexcept>

namespace kd::backend {

RateWindow::RateWindow(std::string scope, RateLimit limit) : scope_(std::move(scope)), limit_(limit) {
    if (limit_.limit < 1 || limit_.window < 1)
        throw std::invalid_argument("a rate limit of '" + scope_ +
                                    "' needs a limit and a window of at least 1");
}

UnixSeconds RateWindow::windowStart(UnixSeconds now) const {
    const UnixSeconds offset = now % limit_.window;
    // C++ remainders take the dividend's sign, so a negative `now` needs the shift to round down:
    // with a window of 60, 125 gives 120 and -5 gives -60.
    return now - (offset < 0 ? offset + limit_.window : offset);
}

UnixSeconds RateWindow::untilNext(UnixSeconds now) const {
    return windowStart(now) + limit_.window - now;
}

std::optional<UnixSeconds> RateWindow::take(Storage& storage, std::string_view key, UnixSeconds now,
                                            std::int64_t amount) const {
    const UnixSeconds start = windowStart(now);
    // The amount is added before the check, so refused calls count too.
    const std::int64_t count = storage.addToRate(scope_, key, start, amount, start);
    if (count <= limit_.limit) return std::nullopt;
    return untilNext(now);
}

std::optional<UnixSeconds> RateWindow::full(Storage& storage, std::string_view key, UnixSeconds now) const {
    if (storage.rateOf(scope_, key, windowStart(now)) < limit_.limit) return std::nullopt;
    return untilNext(now);
}

} // namespace kd::backend
