// The one uniform random source of a run, seeded from the command line so runs repeat frame for frame.
#pragma once

#include <cstdint>
#include <random>

namespace kd {

/// Uniform random numbers from one seeded generator (mt19937_64, portable across machines).
class Random {
public:
    explicit Random(std::uint64_t seed = 1) : _engine(seed) {}

    /// Restarts the sequence from a seed.
    void seed(std::uint64_t value) { _engine.seed(value); }
    /// A float in [min, max] (inclusive range, as level designers expect).
    float range(float min, float max);
    /// An int in [min, maxExclusive); returns min when the range is empty.
    int range(int min, int maxExclusive);
    /// A float in [0, 1).
    float value01();

private:
    std::mt19937_64 _engine;
};

} // namespace kd
