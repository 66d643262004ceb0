/*
 * Fills a buffer from OpenSSL's RAND_bytes or throws CryptoError.
 */
#include "engine/crypto/SecureRandom.h"

#include "engine/crypto/CryptoError.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <climits>

namespace kd {

void secureRandomFill(std::span<std::uint8_t> out) {
    if (out.empty()) return;
    if (out.size() > static_cast<std::size_t>(INT_MAX)) throw CryptoError("random request too large");
    // Empties OpenSSL's error queue, so errors left by earlier calls are not mixed with this
    // one's.
    ERR_clear_error();
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1)
        throwOpenSslError("random generator failed");
}

} // namespace kd
