#include "engine/core/Random.h"

namespace kd {

// Built from raw 64-bit draws rather than std distributions, whose results differ between standard libraries.
float Random::value01() {
    return static_cast<float>(static_cast<double>(_engine() >> 40) * (1.0 / 16777216.0));
}

float Random::range(float min, float max) {
    const double unit = static_cast<double>(_engine() >> 11) * (1.0 / 9007199254740991.0);
    return static_cast<float>(min + (static_cast<double>(max) - min) * unit);
}

int Random::range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
    return static_cast<int>(min + static_cast<std::int64_t>(_engine() % span));
}

} // namespace kd
