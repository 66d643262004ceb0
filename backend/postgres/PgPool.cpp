// Connection pool: lazy opening, liveness checks on loan, dropping of broken connections.
#include "backend/postgres/PgPool.h"

#include <algorithm>

namespace kd::backend::postgres {

// Each connection is owned by either idle_ or busy_, and leases carry only raw pointers into them.
// acquire() moves a connection into busy_, and destroying the lease sends it through giveBack(),
// which frees its place and wakes a waiter. transactions_ maps a thread to the connection its
// transaction holds, so nested leases share that one without returning it. mutex_ guards all of
// these.
PgPool::Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), connection_(other.connection_), borrowed_(other.borrowed_), reused_(other.reused_) {
    other.pool_ = nullptr;
}

PgPool::Lease::~Lease() {
    if (pool_ && !borrowed_) pool_->giveBack(connection_);
}

// A size of 0 becomes 1; otherwise no connection could ever be opened and acquire() would only
// time out.
PgPool::PgPool(std::string url, std::size_t size, std::chrono::milliseconds waitLimit)
    : url_(std::move(url)), size_(std::max<std::size_t>(size, 1)), waitLimit_(waitLimit) {}

PgPool::Lease PgPool::acquire() {
    std::unique_lock lock(mutex_);
    if (const auto found = transactions_.find(std::this_thread::get_id()); found != transactions_.end())
        return Lease(this, found->second, true, true);
    while (true) {
        while (!idle_.empty()) {
            std::unique_ptr<PgConnection> connection = std::move(idle_.back());
            idle_.pop_back();
            if (!connection->alive()) continue; // the server closed it (restart); open a new one below
            PgConnection* raw = connection.get();
            busy_.push_back(std::move(connection));
            return Lease(this, raw, false, true);
        }
        // idle_ is empty here, so busy and opening connections make up the whole pool: with size
        // 4, 3 busy and 1 opening, the caller waits.
        if (busy_.size() + opening_ < size_) break;
        if (!freed_.wait_for(lock, waitLimit_,
                             [&] { return !idle_.empty() || busy_.size() + opening_ < size_; }))
            throw StorageError("every PostgreSQL connection stayed busy for " +
                               std::to_string(waitLimit_.count()) + " ms");
    }
    // Connect outside the lock: a slow or unreachable server must not block the other threads' leases.
    ++opening_;
    lock.unlock();
    std::unique_ptr<PgConnection> connection;
    try {
        connection = std::make_unique<PgConnection>(url_);
        connection->exec(kSessionSettings);
    } catch (...) {
        lock.lock();
        --opening_;
        // The failed attempt gave up its reserved place, so a waiting thread may now try.
        freed_.notify_one();
        throw;
    }
    lock.lock();
    --opening_;
    PgConnection* raw = connection.get();
    busy_.push_back(std::move(connection));
    return Lease(this, raw, false, false);
}

void PgPool::giveBack(PgConnection* connection) {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(busy_.begin(), busy_.end(), [&](const std::unique_ptr<PgConnection>& c) {
        return c.get() == connection;
    });
    if (found == busy_.end()) return;
    std::unique_ptr<PgConnection> owned = std::move(*found);
    busy_.erase(found);
    if (owned->alive()) idle_.push_back(std::move(owned)); // a broken one is closed here
    // Dropping a broken connection also wakes a waiter, since the smaller busy_ leaves room to
    // open another.
    freed_.notify_one();
}

void PgPool::beginTransaction(Lease& lease) {
    std::lock_guard lock(mutex_);
    // Only the raw pointer is stored, so the lease must outlive the mark.
    transactions_[std::this_thread::get_id()] = &lease.connection();
}

void PgPool::endTransaction() {
    std::lock_guard lock(mutex_);
    transactions_.erase(std::this_thread::get_id());
}

} // namespace kd::backend::postgres
