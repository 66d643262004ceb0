// An int kept scrambled in memory (so a memory scanner cannot find or patch it), read and written as an int.
#pragma once

#include <cstdint>
#include <string>

namespace kd {

/// An int stored as value XOR a random mask, re-drawn on every write, with a check word that detects edits.
class ProtectedInt {
public:
    /// Holds `value` (0 by default).
    ProtectedInt(int value = 0) { set(value); }
    /// A copy holds the same value under a fresh mask.
    ProtectedInt(const ProtectedInt& other) { set(other.get()); }
    ProtectedInt& operator=(const ProtectedInt& other);
    /// Writes `value` under a fresh mask.
    ProtectedInt& operator=(int value) {
        set(value);
        return *this;
    }

    /// The plain value; throws ProtectedValueError when the scrambled memory was altered.
    int get() const;
    /// Writes `value` under a fresh mask; throws CryptoError if no random mask can be drawn.
    void set(int value);
    /// Reads as the plain value.
    operator int() const { return get(); }
    /// Adds `delta` under a fresh mask; the sum must fit in an int.
    ProtectedInt& operator+=(int delta) {
        set(get() + delta);
        return *this;
    }
    /// The decimal text of the value.
    std::string toString() const { return std::to_string(get()); }

private:
    static std::uint32_t checkOf(std::uint32_t plain, std::uint32_t mask);

    std::uint32_t _mask = 0;
    std::uint32_t _scrambled = 0;
    std::uint32_t _check = 0;
};

} // namespace kd
