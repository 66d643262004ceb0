// The input layout both AES-256-CBC fuzz targets share, so that their seeds (enciphered under `key()`) serve
// either: when the first byte is odd the next 16 bytes are the IV, otherwise the IV is zero; the rest is the
// ciphertext.
#pragma once

#include "engine/crypto/Aes256Cbc.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kd::fuzz {

struct AesFuzzInput {
    std::array<std::uint8_t, Aes256Cbc::BlockSize> iv{};
    ByteView cipher;

    static ByteView key() { return bytesOf("KD-fuzz-aes-key-0123456789abcdef"); }

    /// The IV and ciphertext of `data`; none for an empty input.
    static std::optional<AesFuzzInput> of(const std::uint8_t* data, std::size_t size) {
        if (size == 0) return std::nullopt;
        AesFuzzInput input;
        input.cipher = ByteView(data + 1, size - 1);
        if ((data[0] & 1) != 0 && input.cipher.size() >= input.iv.size()) {
            std::copy_n(input.cipher.begin(), input.iv.size(), input.iv.begin());
            input.cipher = input.cipher.subspan(input.iv.size());
        }
        return input;
    }
};

} // namespace kd::fuzz
