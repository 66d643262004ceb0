// Request-target decoding (as common HTTP servers do it) and log escaping.
#include "backend/http/RequestTarget.h"

namespace kd::backend {
namespace {

// Returns -1 for a character that is not a hex digit, which is how percentDecode tells an escape
// from a stray '%'.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Two more characters must follow and both must be hex digits, otherwise the '%' is copied
        // as it stands. "%2F" gives 2 * 16 + 15 = 47, which is '/'. A decoded byte is not scanned
        // again, so "%2541" becomes "%41" and not "A".
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::optional<RequestTarget> parseRequestTarget(std::string_view target) {
    if (target.empty() || target.front() != '/') return std::nullopt;
    RequestTarget parsed;
    const std::size_t question = target.find('?');
    // Splitting comes before decoding, here and in the loop below, so an encoded separator stays
    // data: "/a%3Fb?c=1%262" has the path "/a?b" and c = "1&2".
    parsed.path = percentDecode(target.substr(0, question), false);
    if (question == std::string_view::npos) return parsed;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const std::size_t ampersand = query.find('&');
        const std::string_view pair = query.substr(0, ampersand);
        // Without a further '&' the rest becomes empty, which ends the loop.
        query = ampersand == std::string_view::npos ? std::string_view{} : query.substr(ampersand + 1);
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        const std::string name = percentDecode(pair.substr(0, equals), true);
        parsed.query[name] =
            equals == std::string_view::npos ? std::string{} : percentDecode(pair.substr(equals + 1), true);
    }
    return parsed;
}

std::string printableForLog(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A plain char may be signed, and bytes from 0x80 up would then compare below 0x20 and be
        // escaped; as unsigned values they pass through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '\\') {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace kd::backend
