// Runs the openssl command-line tool, the reference the string cipher is checked against.
#pragma once

#include <optional>
#include <string>

namespace kd::test {

/// Path of the openssl tool, or nothing when it is not installed.
std::optional<std::string> openSslTool();

/// `openssl enc -aes-256-cbc -K keyHex -iv 0…0 -base64 -A` over `plain`; the Base64 text without the newline.
std::string openSslEncrypt(const std::string& plain, const std::string& keyHex);
/// The same command with `-d` over the Base64 text `cipher`; the plain bytes.
std::string openSslDecrypt(const std::string& cipher, const std::string& keyHex);
/// The lower-case hex form of the bytes of `text`.
std::string hexOf(const std::string& text);

} // namespace kd::test
