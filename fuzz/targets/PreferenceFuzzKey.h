// The fixed install key the preference targets open their files with.
#pragma once

#include "engine/crypto/Bytes.h"
#include "engine/storage/PreferenceFile.h"

#include <array>
#include <cstdint>

namespace kd::fuzz {

/// Bytes 0x01..0x20: any fixed key will do, the seeds in corpus/preference_file were sealed under this one.
inline ByteView preferenceFuzzKey() {
    static const std::array<std::uint8_t, InstallKeySize> key = [] {
        std::array<std::uint8_t, InstallKeySize> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i + 1);
        return bytes;
    }();
    return key;
}

} // namespace kd::fuzz
