/*
 * Reads the secret's words from the preference store or, when the set is incomplete, draws and
 * stores a new one. Both paths format the words through the same hex helper.
 */
#include "engine/services/AccountSecret.h"

#include "engine/crypto/Hex.h"
#include "engine/crypto/SecureRandom.h"
#include "engine/storage/PreferenceStore.h"

#include <array>
#include <cstdint>

namespace kd {
namespace {

std::string keyOf(int word) {
    return AccountSecret::kKeyPrefix + std::to_string(word);
}

std::string hexOf(const std::array<std::uint32_t, AccountSecret::kWords>& words) {
    Bytes bytes;
    // Most significant byte first, so 0x0A0B0C0D reads as 0a0b0c0d on any platform.
    for (std::uint32_t word : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    return toHex(bytes);
}

} // namespace

std::string AccountSecret::LoadOrCreate(PreferenceStore& store) {
    std::array<std::uint32_t, kWords> words{};
    bool complete = true;
    for (int i = 0; i < kWords; ++i) {
        // One missing key discards the words already read: a returned secret never mixes old and
        // new words.
        if (!store.HasKey(keyOf(i))) {
            complete = false;
            break;
        }
        words[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(store.GetInt(keyOf(i), 0));
    }
    if (complete) return hexOf(words);
    const Bytes fresh = secureRandomBytes(4 * kWords);
    for (int i = 0; i < kWords; ++i) {
        std::uint32_t word = 0;
        for (int b = 0; b < 4; ++b)
            word = (word << 8) | fresh[static_cast<std::size_t>(4 * i + b)];
        words[static_cast<std::size_t>(i)] = word;
        // The store holds signed ints; the cast when loading restores the same 32 bits.
        store.SetInt(keyOf(i), static_cast<int>(word));
    }
    return hexOf(words);
}

} // namespace kd
