/*
 * Zeroes memory through libsodium's sodium_memzero; a zero size makes no call.
 */
#include "engine/crypto/SecureWipe.h"

#include <sodium.h>

namespace kd {

void secureWipe(void* data, std::size_t size) noexcept {
    if (size != 0) sodium_memzero(data, size);
}

} // namespace kd
