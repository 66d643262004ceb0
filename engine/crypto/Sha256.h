// SHA-256 in one call or fed piece by piece: OpenSSL's EVP digest on the desktop, libsodium in the browser.
#pragma once

#include "engine/crypto/Bytes.h"

#include <memory>

namespace kd {

/// A SHA-256 digest being computed; throws CryptoError when the library fails.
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
    struct State; // the library's digest state, defined beside each implementation
    std::unique_ptr<State> _state;
};

} // namespace kd
