#include "engine/crypto/SecureRandom.h"

#include "engine/crypto/CryptoError.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>

namespace kd {

void secureRandomFill(std::span<std::uint8_t> out) {
    if (out.empty()) return;
    if (out.size() > static_cast<std::size_t>(INT_MAX)) throw CryptoError("random request too large");
    ERR_clear_error();
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1)
        throwOpenSslError("random generator failed");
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
