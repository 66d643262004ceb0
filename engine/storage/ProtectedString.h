// A text kept scrambled in memory, read and written as a plain std::string.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kd {

/// A text stored XOR a keystream from a random seed re-drawn on every write, with a check word for edits.
class ProtectedString {
public:
    /// Holds `value` (empty by default).
    ProtectedString(std::string_view value = {}) { set(value); }
    /// A copy holds the same text under a fresh seed.
    ProtectedString(const ProtectedString& other) { set(other.get()); }
    ProtectedString& operator=(const ProtectedString& other);
    /// The scrambled bytes are wiped.
    ~ProtectedString();

    /// The plain text; throws ProtectedValueError when the scrambled memory was altered.
    std::string get() const;
    /// Writes `value` under a fresh seed; throws CryptoError if no random seed can be drawn.
    void set(std::string_view value);
    /// Number of bytes of the text.
    std::size_t size() const { return _scrambled.size(); }
    /// The bytes as they lie in memory, scrambled (for diagnostics and tests).
    std::span<const std::uint8_t> scrambled() const { return _scrambled; }

private:
    std::uint64_t checkOf(std::string_view plain) const;

    std::uint64_t _seed = 0;
    std::uint64_t _check = 0;
    std::vector<std::uint8_t> _scrambled;
};

} // namespace kd
