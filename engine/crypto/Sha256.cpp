/*
 * Computes SHA-256 through one OpenSSL EVP context, which the constructor starts, update feeds and
 * finish closes.
 */
#include "engine/crypto/Sha256.h"

#include "engine/crypto/CryptoError.h"

#include <openssl/evp.h>

namespace kd {

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    // Also frees the context when the Sha256 constructor throws, as _state is already built by
    // then.
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : _state(std::make_unique<State>()) {
    _state->context = EVP_MD_CTX_new();
    if (!_state->context || EVP_DigestInit_ex(_state->context, EVP_sha256(), nullptr) != 1)
        throw CryptoError("cannot start a SHA-256 digest");
}

Sha256::~Sha256() = default;

void Sha256::update(ByteView bytes) {
    if (EVP_DigestUpdate(_state->context, bytes.data(), bytes.size()) != 1)
        throw CryptoError("cannot compute a SHA-256 digest");
}

Bytes Sha256::finish() {
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(_state->context, digest.data(), &length) != 1)
        throw CryptoError("cannot compute a SHA-256 digest");
    // The buffer has room for the largest EVP digest; SHA-256 writes 32 bytes, so the rest is cut
    // off.
    digest.resize(length);
    return digest;
}

Bytes Sha256::of(ByteView message) {
    Sha256 hash;
    hash.update(message);
    return hash.finish();
}

} // namespace kd
