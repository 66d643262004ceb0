/*
 * Takes each figure afresh on every call, from /proc, glibc's allocator statistics or SQLite's own
 * counter, and keeps nothing between calls. The /proc readers throw when their source cannot be
 * read.
 */
#include "tools/figures/ProcessFigures.h"

#include <dirent.h>
#include <fstream>
#include <malloc.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace kd::figures {

std::size_t residentBytes() {
    std::ifstream in("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    if (!(in >> size >> resident)) throw std::runtime_error("cannot read /proc/self/statm");
    // The kernel gives statm in pages, so the second field is scaled by the page size.
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::size_t peakResidentBytes() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        // stoull skips the padding and stops at the unit: "VmHWM:  2048 kB" gives 2048 * 1024 =
        // 2097152.
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    throw std::runtime_error("no VmHWM in /proc/self/status");
}

std::size_t heapInUseBytes() {
    const struct mallinfo2 info = mallinfo2();
    // Blocks mapped on their own are not part of uordblks, hence the sum.
    return info.uordblks + info.hblkhd;
}

std::size_t heapHeldBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.arena + info.hblkhd;
}

std::size_t sqliteBytes() {
    return static_cast<std::size_t>(sqlite3_memory_used());
}

int openDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) throw std::runtime_error("cannot list /proc/self/fd");
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        // Skips "." and "..", which are not descriptors.
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count - 1; // the listing's own descriptor
}

} // namespace kd::figures
