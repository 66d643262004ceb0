/*
 * Submitted jobs become packaged tasks in a first-in, first-out queue guarded by one mutex, from
 * which the worker threads take them to run outside the lock, handing each outcome back through
 * the task's future.
 */
#include "backend/verify/BoundedWorkers.h"

#include "backend/verify/ScoreVerifier.h"

#include <stdexcept>

namespace kd::backend {

BoundedWorkers::BoundedWorkers(std::size_t workers, std::size_t queueLimit) : queueLimit_(queueLimit) {
    if (workers == 0) throw std::invalid_argument("a worker pool needs at least one thread");
    for (std::size_t i = 0; i < workers; ++i)
        threads_.emplace_back([this] { work(); });
}

BoundedWorkers::~BoundedWorkers() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that a worker between testing the condition and falling asleep
        // cannot miss the wake-up.
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_)
        thread.join();
}

std::future<std::int64_t> BoundedWorkers::submit(std::function<std::int64_t()> job) {
    std::packaged_task<std::int64_t()> task(std::move(job));
    auto result = task.get_future();
    {
        std::lock_guard lock(mutex_);
        // Running jobs have left the queue and don't count: 2 workers and a limit of 3 allow 5
        // unfinished jobs.
        if (queue_.size() >= queueLimit_) throw VerifierBusy("every replay worker is busy");
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
    return result;
}

void BoundedWorkers::work() {
    while (true) {
        std::packaged_task<std::int64_t()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Empty after the wait means stopping; queued jobs are still run first.
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task(); // exceptions land in the task's future
    }
}

} // namespace kd::backend
