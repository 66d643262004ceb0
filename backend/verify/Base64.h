// Standard Base64 (RFC 4648, with padding) for replays carried in JSON attributes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kd::backend {

/// `bytes` as padded standard Base64.
std::string base64Encode(std::string_view bytes);
/// The bytes of padded standard Base64 `text`, or nothing when it is not that (no whitespace allowed).
std::optional<std::string> base64Decode(std::string_view text);

} // namespace kd::backend
