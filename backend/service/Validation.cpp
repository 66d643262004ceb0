// Field checks: UTF-8 names, countries, scores and numeric query values.
#include "backend/service/Validation.h"

#include <charconv>
#include <limits>

namespace kd::backend {
namespace {

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// False for empty text, so a caller may look at text[0] once this has passed. Signs, spaces and
// non-ASCII digits fail too.
bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace

// Decodes one code point per round: the lead byte gives the length and the smallest value that
// needs that length. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80 and counts as
// one; C0 AF gives 0x2F, below 0x80, and is refused as overlong.
std::optional<std::size_t> countPlainUtf8(std::string_view text) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1, c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, c = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, c = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, c = lead & 0x07, minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes would be
        // read.
        if (i + static_cast<std::size_t>(length) > text.size()) return std::nullopt;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || isControl(c)) return std::nullopt;
        i += static_cast<std::size_t>(length);
        ++count;
    }
    return count;
}

bool isValidUserName(std::string_view text) {
    return !text.empty() && text.size() <= kMaxNameBytes && countPlainUtf8(text).has_value();
}

// Both bounds matter: 33 ASCII letters break the character limit, while 17 four-byte characters
// (68 bytes) already break the byte limit.
bool isValidDisplayName(std::string_view text) {
    if (text.empty() || text.size() > kMaxNameBytes) return false;
    const auto chars = countPlainUtf8(text);
    return chars && *chars <= kMaxDisplayNameChars;
}

bool isValidPassword(std::string_view text) {
    return !text.empty() && text.size() <= kMaxPasswordBytes;
}

bool isValidCountry(std::string_view text) {
    return text.size() == 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'A' && text[1] <= 'Z';
}

std::optional<std::int32_t> parseScore(const nlohmann::json& value) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    // Must come before the signed case: is_number_integer is also true for unsigned values, and
    // one above INT64_MAX would turn negative when read as int64.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(kMax)) return std::nullopt;
        return static_cast<std::int32_t>(n);
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n < 0 || n > kMax) return std::nullopt;
        return static_cast<std::int32_t>(n);
    }
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    if (!allDigits(text)) return std::nullopt;
    std::int32_t n = 0;
    // The text is all digits by now, so only overflow can fail here: "2147483648" is refused,
    // while "007" passes as 7.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

std::optional<std::int64_t> parsePositiveInteger(std::string_view text) {
    // Refusing a leading zero also refuses "0" itself, so whatever parses is at least 1.
    if (!allDigits(text) || text[0] == '0') return std::nullopt;
    std::int64_t n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

} // namespace kd::backend
