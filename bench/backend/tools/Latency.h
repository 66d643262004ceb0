// Latency figures of the load programs: nearest-rank percentiles and one summary of a set of requests.
#pragma once

#include <cstddef>
#include <vector>

namespace kd::bench {

/// The nearest-rank `fraction` percentile of ascending `sorted` (0 when there is none).
double percentile(const std::vector<double>& sorted, double fraction);

/// Latency figures of a set of requests, in milliseconds.
struct LatencySummary {
    std::size_t requests = 0; ///< answered requests
    std::size_t errors = 0;   ///< failed, timed out or answered with a status >= 500
    double seconds = 0;
    double perSecond = 0;
    double p50 = 0;
    double p99 = 0;
    double p999 = 0;
    double max = 0;
};

/// Sorts `milliseconds` and summarises it.
LatencySummary summarise(std::vector<double> milliseconds, std::size_t errors, double seconds);

} // namespace kd::bench
