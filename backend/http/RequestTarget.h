// The parts of an HTTP request target, and request text made safe for a log line.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kd::backend {

/// An origin-form target ("/path?query") split and percent-decoded.
struct RequestTarget {
    std::string path;                         ///< decoded path, without the query
    std::map<std::string, std::string> query; ///< decoded parameters; of a repeated name the last one wins
};

/// Splits and decodes `target`; nothing when it is not in origin form (does not start with '/').
/// "%XX" decodes everywhere; '+' is a space only in the query. A '%' not followed by two hex digits stays.
std::optional<RequestTarget> parseRequestTarget(std::string_view target);

/// `text` with control characters (and the backslash that introduces escapes) written as "\xHH", so that
/// a decoded path can neither end a log line early nor forge one.
std::string printableForLog(std::string_view text);

} // namespace kd::backend
