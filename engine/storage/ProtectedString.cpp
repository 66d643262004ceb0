#include "engine/storage/ProtectedString.h"

#include "engine/crypto/SecureWipe.h"
#include "engine/storage/MaskRandom.h"
#include "engine/storage/ProtectedValueError.h"

namespace kd {

namespace {

// splitmix64: a cheap keystream; secrecy comes from the random seed, not from the generator.
std::uint64_t nextWord(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

template <class In, class Out>
void applyKeystream(std::uint64_t seed, const In* in, Out* out, std::size_t n) {
    std::uint64_t state = seed;
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 8 == 0) word = nextWord(state);
        out[i] = static_cast<Out>(static_cast<std::uint8_t>(in[i]) ^
                                  static_cast<std::uint8_t>(word >> (8 * (i % 8))));
    }
}

} // namespace

ProtectedString& ProtectedString::operator=(const ProtectedString& other) {
    if (this != &other) set(other.get());
    return *this;
}

ProtectedString::~ProtectedString() {
    secureWipe(_scrambled.data(), _scrambled.size());
}

std::uint64_t ProtectedString::checkOf(std::string_view plain) const {
    std::uint64_t hash = 0xCBF29CE484222325ull; // FNV-1a, bound to the seed so it reveals nothing on its own
    for (char c : plain)
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ull;
    std::uint64_t state = ~_seed;
    return hash ^ nextWord(state);
}

void ProtectedString::set(std::string_view value) {
    const std::uint64_t seed = maskWord();
    std::vector<std::uint8_t> scrambled(value.size());
    applyKeystream(seed, value.data(), scrambled.data(), value.size());
    secureWipe(_scrambled.data(), _scrambled.size());
    _scrambled = std::move(scrambled);
    _seed = seed;
    _check = checkOf(value);
}

std::string ProtectedString::get() const {
    std::string plain(_scrambled.size(), '\0');
    applyKeystream(_seed, _scrambled.data(), plain.data(), plain.size());
    if (checkOf(plain) != _check) {
        secureWipe(plain.data(), plain.size());
        throw ProtectedValueError("protected string was altered in memory");
    }
    return plain;
}

} // namespace kd
