/*
 * Zeroes memory through OPENSSL_cleanse; a zero size makes no call.
 */
#include "engine/crypto/SecureWipe.h"

#include <openssl/crypto.h>

namespace kd {

void secureWipe(void* data, std::size_t size) noexcept {
    if (size != 0) OPENSSL_cleanse(data, size);
}

} // namespace kd
