// Base64 text (standard alphabet, '=' padding) to bytes and back, with strict checks on decoding.
#pragma once

#include "engine/crypto/Bytes.h"

#include <string>
#include <string_view>

namespace kd {

/// Base64 as used by the string cipher and the preference file.
class Base64 {
public:
    /// The padded Base64 text of `bytes` (empty for no bytes).
    static std::string encode(ByteView bytes);
    /// The bytes of `text`; throws CryptoError unless it is canonical padded Base64 with no whitespace.
    static Bytes decode(std::string_view text);
};

} // namespace kd
