// Token generation and hashing with libsodium.
#include "backend/service/SessionTokens.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace kd::backend {

std::string newSessionToken() {
    // sodium_init returns 1 when it has already run, so calling this for each token is fine.
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    constexpr int kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The encoded length counts a terminating NUL: 44 for 32 bytes, which the resize below cuts to
    // the 43 characters of the token.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), kVariant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), kVariant);
    sodium_memzero(bytes.data(), bytes.size());
    text.resize(text.find('\0'));
    return text;
}

std::string sessionTokenHash(std::string_view token) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(token.data()), token.size());
    // The digest is raw bytes and may hold NULs, so the string is built with its length.
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

} // namespace kd::backend
