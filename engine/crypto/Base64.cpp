/*
 * Converts between bytes and padded Base64 text, three bytes to four characters at a time, through
 * a 24-bit group. Decoding validates the whole text before it converts anything, so its loop can
 * rely on a length that is a multiple of four, on alphabet characters only and on at most two '='
 * at the end.
 */
#include "engine/crypto/Base64.h"

#include "engine/crypto/CryptoError.h"

#include <climits>
#include <cstdint>

namespace kd {

namespace {

bool inAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Returns 63 for anything it does not recognise, so callers must have checked the character with
// inAlphabet first.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : 63;
}

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Only canonical text is decoded: no whitespace, '=' only at the end, no stray bits.
void validate(std::string_view text) {
    if (text.size() % 4 != 0)
        throw CryptoError("Base64 text length " + std::to_string(text.size()) + " is not a multiple of 4");
    std::size_t padding = 0;
    // Counts as far as three so that "A===" is caught below instead of passing as two.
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
        // body is at least 2 here: the text has four or more characters and padding is at most 2.
        const int last = sextet(text[body - 1]);
        // One '=' leaves 2 spare bits, two leave 4. "QQ==" passes because Q is 16, while "QR=="
        // fails because R is 17 and 17 & 0xF is 1.
        if ((padding == 1 && (last & 0x3) != 0) || (padding == 2 && (last & 0xF) != 0))
            throw CryptoError("Base64 text has non-zero bits in its padding");
    }
}

} // namespace

std::string Base64::encode(ByteView bytes) {
    if (bytes.empty()) return {};
    // Keeps the length of the resulting text, four characters for every three bytes, within int.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX / 4 * 3)) throw CryptoError("Base64 input too large");
    std::string out;
    out.reserve(4 * ((bytes.size() + 2) / 3));
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // Bytes missing from a short last group count as zero: the single byte 0x41 gives
        // 0x410000, whose first two sextets are both 16, hence "QQ==".
        const std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16 |
                                    (left > 1 ? static_cast<std::uint32_t>(bytes[i + 1]) << 8 : 0u) |
                                    (left > 2 ? static_cast<std::uint32_t>(bytes[i + 2]) : 0u);
        out += Alphabet[group >> 18 & 0x3F];
        out += Alphabet[group >> 12 & 0x3F];
        out += left > 1 ? Alphabet[group >> 6 & 0x3F] : '=';
        out += left > 2 ? Alphabet[group & 0x3F] : '=';
    }
    return out;
}

Bytes Base64::decode(std::string_view text) {
    validate(text);
    if (text.empty()) return {};
    std::size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=')
        ++padding;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k)
            group = group << 6 | (text[i + k] == '=' ? 0u : static_cast<std::uint32_t>(sextet(text[i + k])));
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        out.push_back(static_cast<std::uint8_t>(group >> 8 & 0xFF));
        out.push_back(static_cast<std::uint8_t>(group & 0xFF));
    }
    // Each '=' was decoded as zero bits and cost one surplus byte: "QQ==" pushes three bytes and
    // keeps one.
    out.resize(out.size() - padding);
    return out;
}

} // namespace kd
