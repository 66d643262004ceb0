// Unpredictable bytes from OpenSSL's random generator, for keys, IVs and in-memory masks.
#pragma once

#include "engine/crypto/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace kd {

/// Fills `out` with random bytes; throws CryptoError when the generator fails.
void secureRandomFill(std::span<std::uint8_t> out);
/// `count` random bytes; throws CryptoError when the generator fails.
Bytes secureRandomBytes(std::size_t count);
/// One random 64-bit word; throws CryptoError when the generator fails.
std::uint64_t secureRandomWord();

} // namespace kd
