// AES-256-CBC with PKCS #7 padding in plain C++, without lookup tables: the browser build's cipher (the page
// carries no OpenSSL). Gives the same bytes as OpenSSL's EVP_aes_256_cbc for every key, IV and input.
#pragma once

#include "engine/crypto/Bytes.h"

namespace kd {

/// The same interface, checks and error texts as Aes256Cbc; every failure throws CryptoError.
class PortableAes256Cbc {
public:
    /// The cipher bytes of `plain`, padded with PKCS #7 (a whole block when `plain` fills its last one).
    static Bytes encrypt(ByteView key, ByteView iv, ByteView plain);
    /// The plain bytes of `cipher` with the padding checked and removed; nothing is returned on failure.
    static Bytes decrypt(ByteView key, ByteView iv, ByteView cipher);
};

} // namespace kd
