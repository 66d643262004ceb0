// Overwrites secrets in memory with zeros in a way the compiler may not optimise away.
#pragma once

#include <cstddef>

namespace kd {

/// Sets the `size` bytes at `data` to zero; a null `data` with size 0 does nothing.
void secureWipe(void* data, std::size_t size) noexcept;

} // namespace kd
