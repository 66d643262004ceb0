// Lower-case hexadecimal text of bytes (digests, keys, MACs).
#pragma once

#include "engine/crypto/Bytes.h"

#include <cstdint>
#include <string>

namespace kd {

/// Two lower-case hex digits a byte, in order.
inline std::string toHex(ByteView bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

} // namespace kd
