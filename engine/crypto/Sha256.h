// SHA-256 over OpenSSL's EVP digest interface, in one call or fed piece by piece.
#pragma once

#include "engine/crypto/Bytes.h"

struct evp_md_ctx_st; // OpenSSL's EVP_MD_CTX

namespace kd {

/// A SHA-256 digest being computed; throws CryptoError when OpenSSL fails.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    /// Adds `bytes` to the message.
    void update(ByteView bytes);
    /// The 32-byte digest of everything added; the object takes no more input afterwards.
    Bytes finish();

    /// The 32-byte digest of `message`.
    static Bytes of(ByteView message);

private:
    ::evp_md_ctx_st* _context = nullptr;
};

} // namespace kd
