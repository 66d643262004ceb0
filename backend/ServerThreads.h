// How many threads a server process runs by default, and so how many may be inside a store call at once.
#pragma once

#include <algorithm>
#include <thread>

namespace kd::backend {

/// Event loops of a server (and as many workers for requests that may block): one per core but one,
/// at least 8.
inline unsigned defaultServerThreads() {
    return std::max(8u, std::max(1u, std::thread::hardware_concurrency()) - 1);
}

/// Threads that may call the store at the same moment: every event loop (reads are answered there)
/// and every worker.
inline unsigned defaultStoreCallers() {
    return 2 * defaultServerThreads();
}

} // namespace kd::backend
