#include "engine/crypto/Sha256.h"

#include "engine/crypto/CryptoError.h"

#include <openssl/evp.h>

namespace kd {

Sha256::Sha256() : _context(EVP_MD_CTX_new()) {
    if (!_context || EVP_DigestInit_ex(_context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(_context);
        throw CryptoError("cannot start a SHA-256 digest");
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(_context);
}

void Sha256::update(ByteView bytes) {
    if (EVP_DigestUpdate(_context, bytes.data(), bytes.size()) != 1)
        throw CryptoError("cannot compute a SHA-256 digest");
}

Bytes Sha256::finish() {
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(_context, digest.data(), &length) != 1)
        throw CryptoError("cannot compute a SHA-256 digest");
    digest.resize(length);
    return digest;
}

Bytes Sha256::of(ByteView message) {
    Sha256 hash;
    hash.update(message);
    return hash.finish();
}

} // namespace kd
