#include "engine/crypto/Base64.h"

#include "engine/crypto/CryptoError.h"

#include <openssl/evp.h>

#include <climits>

namespace kd {

namespace {

bool inAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : 63;
}

// EVP_DecodeBlock tolerates whitespace, misplaced '=' and stray bits, so the text is checked here first.
void validate(std::string_view text) {
    if (text.size() % 4 != 0)
        throw CryptoError("Base64 text length " + std::to_string(text.size()) + " is not a multiple of 4");
    std::size_t padding = 0;
    while (padding < text.size() && padding < 3 && text[text.size() - 1 - padding] == '=')
        ++padding;
    if (padding > 2) throw CryptoError("Base64 text ends with more than two '='");
    const std::size_t body = text.size() - padding;
    for (std::size_t i = 0; i < body; ++i) {
        if (text[i] == '=')
            throw CryptoError("Base64 text has '=' before its end (position " + std::to_string(i) + ")");
        if (!inAlphabet(text[i]))
            throw CryptoError("Base64 text has a character outside the alphabet at position " +
                              std::to_string(i));
    }
    // The unused low bits of the last character must be zero, or two texts would decode to the same bytes.
    if (padding > 0) {
        const int last = sextet(text[body - 1]);
        if ((padding == 1 && (last & 0x3) != 0) || (padding == 2 && (last & 0xF) != 0))
            throw CryptoError("Base64 text has non-zero bits in its padding");
    }
}

} // namespace

std::string Base64::encode(ByteView bytes) {
    if (bytes.empty()) return {};
    if (bytes.size() > static_cast<std::size_t>(INT_MAX / 4 * 3)) throw CryptoError("Base64 input too large");
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0'); // EVP_EncodeBlock writes a trailing NUL
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    if (written < 0) throwOpenSslError("Base64 encoding failed");
    out.resize(static_cast<std::size_t>(written));
    return out;
}

Bytes Base64::decode(std::string_view text) {
    validate(text);
    if (text.empty()) return {};
    if (text.size() > static_cast<std::size_t>(INT_MAX)) throw CryptoError("Base64 text too large");
    Bytes out(text.size() / 4 * 3);
    const int written = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0) throwOpenSslError("Base64 decoding failed");
    // EVP_DecodeBlock counts the bytes that the '=' stand for; drop them.
    std::size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=')
        ++padding;
    out.resize(static_cast<std::size_t>(written) - padding);
    return out;
}

} // namespace kd
