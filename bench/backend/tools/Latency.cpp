/*
 * Turns a set of request times into the figures of one summary: summarise sorts its own copy and
 * percentile picks single measured values from it, without interpolating.
 */
#include "Latency.h"

#include <algorithm>

namespace kd::bench {

double percentile(const std::vector<double>& sorted, double fraction) {
    if (sorted.empty()) return 0;
    // The product is cut to a whole index: 10 values at 0.99 give 9.9, so index 9, the largest. A
    // fraction of 1 would give 10, which the min below brings back to 9.
    const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size()));
    return sorted[std::min(sorted.size() - 1, rank)];
}

LatencySummary summarise(std::vector<double> milliseconds, std::size_t errors, double seconds) {
    std::sort(milliseconds.begin(), milliseconds.end());
    LatencySummary summary;
    summary.requests = milliseconds.size();
    summary.errors = errors;
    summary.seconds = seconds;
    summary.perSecond = seconds > 0 ? static_cast<double>(milliseconds.size()) / seconds : 0;
    summary.p50 = percentile(milliseconds, 0.50);
    summary.p99 = percentile(milliseconds, 0.99);
    summary.p999 = percentile(milliseconds, 0.999);
    summary.max = milliseconds.empty() ? 0 : milliseconds.back();
    return summary;
}

} // namespace kd::bench
