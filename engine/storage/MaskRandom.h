// The random source of the protected values' masks: unpredictable, and cheap enough to draw on every write
// (a score counted up by a tween writes its protected value every frame).
#pragma once

#include <cstdint>

namespace kd {

/// One unpredictable 64-bit word for a mask. Each thread draws a 128-bit key once from the secure generator
/// (secureRandomFill: OpenSSL on the desktop, libsodium in the page) and then hands out SipHash-2-4 of a
/// counter under that key: a keyed pseudo-random function, so without the key no word tells anything about
/// another. Throws CryptoError when the key cannot be drawn.
std::uint64_t maskWord();

/// SipHash-2-4 of the eight little-endian bytes of `message` under the 16-byte `key` (exposed for tests).
std::uint64_t sipHash24(const std::uint8_t (&key)[16], std::uint64_t message);

} // namespace kd
