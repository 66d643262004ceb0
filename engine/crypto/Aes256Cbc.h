// AES-256 in CBC mode with PKCS #7 padding over OpenSSL's EVP interface.
#pragma once

#include "engine/crypto/Bytes.h"

#include <cstddef>

namespace kd {

/// One-pass AES-256-CBC enciphering and deciphering; every failure throws CryptoError.
class Aes256Cbc {
public:
    static constexpr std::size_t KeySize = 32;
    static constexpr std::size_t BlockSize = 16;

    /// The cipher bytes of `plain`, padded with PKCS #7 (a whole block when `plain` fills its last one).
    static Bytes encrypt(ByteView key, ByteView iv, ByteView plain);
    /// The plain bytes of `cipher` with the padding checked and removed; nothing is returned on failure.
    static Bytes decrypt(ByteView key, ByteView iv, ByteView cipher);
};

} // namespace kd
