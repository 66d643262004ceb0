// Random bytes from libsodium's generator (in the page: the browser's crypto.getRandomValues).
#include "engine/crypto/SecureRandom.h"

#include "engine/crypto/web/Sodium.h"

#include <cstring>

namespace kd {

void secureRandomFill(std::span<std::uint8_t> out) {
    if (out.empty()) return;
    requireSodium();
    randombytes_buf(out.data(), out.size());
}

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
