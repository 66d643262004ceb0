// Session tokens: random bearer secrets for clients, and the hashes under which the store keeps them.
#pragma once

#include <string>
#include <string_view>

namespace kd::backend {

/// Longest bearer token looked up; longer ones cannot be ours and are refused unhashed.
inline constexpr std::size_t kMaxTokenChars = 128;

/// A new token: 256 bits from libsodium's CSPRNG, as unpadded URL-safe base64 (43 characters).
std::string newSessionToken();

/// The 32-byte SHA-256 of a token, the only form in which a token is stored.
std::string sessionTokenHash(std::string_view token);

} // namespace kd::backend
