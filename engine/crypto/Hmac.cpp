/*
 * Computes an HMAC-SHA256 tag in one pass through OpenSSL's EVP_MAC calls, and compares two tags.
 * The deleters free the MAC and its context on every way out, including the throws.
 */
#include "engine/crypto/Hmac.h"

#include "engine/crypto/CryptoError.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace kd {

namespace {

struct MacFree {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct MacCtxFree {
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};

} // namespace

Bytes HmacSha256::compute(ByteView key, ByteView message) {
    // Reasons left in the queue by earlier calls would otherwise end up in this call's error text.
    ERR_clear_error();
    std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!mac) throwOpenSslError("HMAC is not available");
    std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(EVP_MAC_CTX_new(mac.get()));
    if (!ctx) throwOpenSslError("HMAC could not allocate a context");
    char digest[] = "SHA256";
    // Length 0 makes OpenSSL measure the digest name itself, up to its terminating null.
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    // EVP_MAC_init refuses a null key pointer, even for an empty key.
    static const unsigned char emptyKey[1] = {0};
    if (EVP_MAC_init(ctx.get(), key.empty() ? emptyKey : key.data(), key.size(), params) != 1)
        throwOpenSslError("HMAC-SHA256 set-up failed");
    if (EVP_MAC_update(ctx.get(), message.data(), message.size()) != 1)
        throwOpenSslError("HMAC-SHA256 failed");
    Bytes out(Size);
    std::size_t length = 0;
    if (EVP_MAC_final(ctx.get(), out.data(), &length, out.size()) != 1)
        throwOpenSslError("HMAC-SHA256 failed");
    out.resize(length);
    return out;
}

// Unequal sizes return at once; for equal sizes the time depends on the length, not on where the
// bytes differ.
bool HmacSha256::equal(ByteView a, ByteView b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace kd
