// Property checks inside fuzz targets: a broken property aborts, which libFuzzer reports as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kd::fuzz {

/// Aborts with `what` (and `detail`, when given) unless `condition` holds.
inline void check(bool condition, const char* what, const std::string& detail = {}) {
    if (condition) return;
    std::fprintf(stderr, "fuzz property broken: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

} // namespace kd::fuzz
