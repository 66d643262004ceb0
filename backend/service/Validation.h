// Checks of the text and number fields that clients send to the backend.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kd::backend {

/// Longest user name or display name, in bytes.
inline constexpr std::size_t kMaxNameBytes = 64;
/// Longest display name, in characters (Unicode code points).
inline constexpr std::size_t kMaxDisplayNameChars = 32;
/// Longest password accepted, in bytes (a bound on hashing input, far above any real password).
inline constexpr std::size_t kMaxPasswordBytes = 1024;

/// Number of code points in `text` if it is well-formed UTF-8 (no overlongs, surrogates or values past
/// U+10FFFF) without control characters (U+0000..U+001F, U+007F..U+009F); nothing otherwise.
std::optional<std::size_t> countPlainUtf8(std::string_view text);

/// A user name: plain UTF-8, 1 to 64 bytes.
bool isValidUserName(std::string_view text);
/// A display name: plain UTF-8, 1 to 64 bytes and at most 32 characters.
bool isValidDisplayName(std::string_view text);
/// A password: 1 to kMaxPasswordBytes bytes (any bytes; it is only hashed).
bool isValidPassword(std::string_view text);
/// A country: two capital ASCII letters, as the region of a locale ("DE").
bool isValidCountry(std::string_view text);

/// The value of a "SCORE" attribute: a whole number 0..INT32_MAX given as decimal digits in a JSON
/// string ("130") or as a JSON integer (130); nothing for anything else (signs, fractions, 1e2, overflow).
std::optional<std::int32_t> parseScore(const nlohmann::json& value);

/// A positive decimal integer without sign or leading zeros (ids, counts), up to INT64_MAX.
std::optional<std::int64_t> parsePositiveInteger(std::string_view text);

} // namespace kd::backend
