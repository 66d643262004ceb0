// libsodium, started once before the first use (sodium_init may be called again: it returns 1 then).
#pragma once

#include "engine/crypto/CryptoError.h"

#include <sodium.h>

namespace kd {

inline void requireSodium() {
    if (sodium_init() < 0) throw CryptoError("libsodium cannot be initialised");
}

} // namespace kd
