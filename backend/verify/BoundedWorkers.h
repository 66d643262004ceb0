// A fixed set of worker threads with a bounded queue: work beyond the queue is refused, never piled up.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace kd::backend {

/// Runs jobs on `workers` threads; at most `queueLimit` jobs wait for a free thread.
class BoundedWorkers {
public:
    /// Starts the threads; throws std::invalid_argument when `workers` is 0.
    BoundedWorkers(std::size_t workers, std::size_t queueLimit);
    /// Finishes the queued jobs and joins the threads.
    ~BoundedWorkers();
    BoundedWorkers(const BoundedWorkers&) = delete;
    BoundedWorkers& operator=(const BoundedWorkers&) = delete;

    /// Queues `job`; its result (or exception) arrives in the future. Throws VerifierBusy when the queue
    /// is full.
    std::future<std::int64_t> submit(std::function<std::int64_t()> job);

private:
    void work();

    std::size_t queueLimit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<std::int64_t()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace kd::backend
