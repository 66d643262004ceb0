#include "engine/storage/ProtectedInt.h"

#include "engine/storage/MaskRandom.h"
#include "engine/storage/ProtectedValueError.h"

#include <bit>

namespace kd {

ProtectedInt& ProtectedInt::operator=(const ProtectedInt& other) {
    if (this != &other) set(other.get());
    return *this;
}

std::uint32_t ProtectedInt::checkOf(std::uint32_t plain, std::uint32_t mask) {
    // Any change to the scrambled word or the mask alone breaks this relation.
    return (plain * 0x9E3779B1u) ^ std::rotl(mask, 13) ^ 0x5BD1E995u;
}

void ProtectedInt::set(int value) {
    const std::uint64_t random = maskWord();
    const auto plain = static_cast<std::uint32_t>(value);
    _mask = static_cast<std::uint32_t>(random);
    _scrambled = plain ^ _mask;
    _check = checkOf(plain, _mask);
}

int ProtectedInt::get() const {
    const std::uint32_t plain = _scrambled ^ _mask;
    if (checkOf(plain, _mask) != _check) throw ProtectedValueError("protected int was altered in memory");
    return static_cast<int>(plain);
}

} // namespace kd
