// Random byte strings and words from the build's secure generator (secureRandomFill, one per backend).
#include "engine/crypto/SecureRandom.h"

#include <cstring>

namespace kd {

Bytes secureRandomBytes(std::size_t count) {
    Bytes out(count);
    secureRandomFill(out);
    return out;
}

std::uint64_t secureRandomWord() {
    std::uint8_t raw[sizeof(std::uint64_t)];
    secureRandomFill(raw);
    std::uint64_t word = 0;
    std::memcpy(&word, raw, sizeof word);
    return word;
}

} // namespace kd
