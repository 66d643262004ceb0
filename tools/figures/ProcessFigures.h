// Figures of the running process: resident memory and its peak (/proc), the allocator's heap, SQLite's
// memory, and open file descriptors.
#pragma once

#include <cstddef>

namespace kd::figures {

/// Resident memory now, in bytes (/proc/self/statm); throws std::runtime_error when it cannot be read.
std::size_t residentBytes();
/// The highest resident memory so far, in bytes (VmHWM of /proc/self/status); throws when unreadable.
std::size_t peakResidentBytes();
/// Heap bytes in live allocations (mallinfo2: uordblks plus mapped blocks), all arenas.
std::size_t heapInUseBytes();
/// Heap bytes the allocator holds from the system (mallinfo2: arena plus mapped blocks); held less in use
/// is free space inside the heap (fragmentation).
std::size_t heapHeldBytes();
/// Bytes SQLite has allocated in this process (sqlite3_memory_used).
std::size_t sqliteBytes();
/// Open file descriptors of this process (entries of /proc/self/fd, less the one the count itself uses).
int openDescriptors();

} // namespace kd::figures
