// Figures of the running process read from /proc: resident memory, its peak, and open file descriptors.
#pragma once

#include <cstddef>

namespace kd::soak {

/// Resident memory now, in bytes (/proc/self/statm); throws std::runtime_error when it cannot be read.
std::size_t residentBytes();
/// The highest resident memory so far, in bytes (VmHWM of /proc/self/status); throws when unreadable.
std::size_t peakResidentBytes();
/// Open file descriptors of this process (entries of /proc/self/fd, less the one the count itself uses).
int openDescriptors();

} // namespace kd::soak
