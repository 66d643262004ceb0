// SHA-256 over libsodium's crypto_hash_sha256, for the browser build.
#include "engine/crypto/Sha256.h"

#include "engine/crypto/SecureWipe.h"
#include "engine/crypto/web/Sodium.h"

namespace kd {

struct Sha256::State {
    crypto_hash_sha256_state sodium{};
    // Set by finish; later calls of update and finish then throw instead of working on a finalised
    // state.
    bool finished = false;
};

Sha256::Sha256() : _state(std::make_unique<State>()) {
    requireSodium();
    if (crypto_hash_sha256_init(&_state->sodium) != 0) throw CryptoError("cannot start a SHA-256 digest");
}

Sha256::~Sha256() {
    // The state can still hold bytes of the message, so it is wiped before _state frees it.
    secureWipe(&_state->sodium, sizeof _state->sodium);
}

void Sha256::update(ByteView bytes) {
    if (_state->finished) throw CryptoError("cannot compute a SHA-256 digest: it is already finished");
    // An empty view may carry a null pointer and adds nothing to the digest; after finish even an
    // empty update throws.
    if (bytes.empty()) return;
    if (crypto_hash_sha256_update(&_state->sodium, bytes.data(), bytes.size()) != 0)
        throw CryptoError("cannot compute a SHA-256 digest");
}

Bytes Sha256::finish() {
    if (_state->finished) throw CryptoError("cannot compute a SHA-256 digest: it is already finished");
    Bytes digest(crypto_hash_sha256_BYTES);
    // Set before the final call, so a failed finish cannot be repeated either.
    _state->finished = true;
    if (crypto_hash_sha256_final(&_state->sodium, digest.data()) != 0)
        throw CryptoError("cannot compute a SHA-256 digest");
    return digest;
}

Bytes Sha256::of(ByteView message) {
    Sha256 hash;
    hash.update(message);
    return hash.finish();
}

} // namespace kd
