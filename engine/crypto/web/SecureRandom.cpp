// Random bytes from libsodium's generator (in the page: the browser's crypto.getRandomValues).
#include "engine/crypto/SecureRandom.h"

#include "engine/crypto/web/Sodium.h"

namespace kd {

void secureRandomFill(std::span<std::uint8_t> out) {
    if (out.empty()) return;
    requireSodium();
    randombytes_buf(out.data(), out.size());
}

} // namespace kd
