// HMAC-SHA256 over OpenSSL's EVP_MAC interface, and a comparison that takes the same time for any input.
#pragma once

#include "engine/crypto/Bytes.h"

#include <cstddef>

namespace kd {

/// Keyed message authentication with SHA-256.
class HmacSha256 {
public:
    static constexpr std::size_t Size = 32;

    /// The 32-byte HMAC-SHA256 of `message` under `key` (a key of any length); throws CryptoError on failure.
    static Bytes compute(ByteView key, ByteView message);
    /// True when `a` and `b` are equal, compared without an early exit.
    static bool equal(ByteView a, ByteView b);
};

} // namespace kd
