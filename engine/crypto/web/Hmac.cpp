// HMAC-SHA256 over libsodium's crypto_auth_hmacsha256 (keys of any length), for the browser build.
#include "engine/crypto/Hmac.h"

#include "engine/crypto/SecureWipe.h"
#include "engine/crypto/web/Sodium.h"

namespace kd {

Bytes HmacSha256::compute(ByteView key, ByteView message) {
    requireSodium();
    static const unsigned char nothing[1] = {0}; // an empty key or message may come with a null pointer
    crypto_auth_hmacsha256_state state;
    Bytes out(Size);
    const bool done =
        crypto_auth_hmacsha256_init(&state, key.empty() ? nothing : key.data(), key.size()) == 0 &&
        crypto_auth_hmacsha256_update(&state, message.empty() ? nothing : message.data(), message.size()) ==
            0 &&
        crypto_auth_hmacsha256_final(&state, out.data()) == 0;
    secureWipe(&state, sizeof state);
    if (!done) throw CryptoError("HMAC-SHA256 failed");
    return out;
}

bool HmacSha256::equal(ByteView a, ByteView b) {
    return a.size() == b.size() && (a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0);
}

} // namespace kd
