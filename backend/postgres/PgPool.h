// A bounded pool of PostgreSQL connections shared by the threads of one server process.
#pragma once

#include "backend/postgres/PgConnection.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kd::backend::postgres {

/// Set on every connection the pool opens:
/// - a statement that waits on a lock or a stalled server gives up instead of holding its client;
/// - no JIT compilation. The store's statements are short index reads; once a board is large enough
///   that a generic plan's estimated cost passes jit_above_cost (around 10 million entries for the
///   rank statement), PostgreSQL would spend ~20 ms compiling each call for well under 1 ms of work.
inline constexpr const char* kSessionSettings = "SET statement_timeout = 10000; SET jit = off";

/// Hands out connections, opening them on demand up to `size`. A connection that broke is dropped and
/// the next lease opens a fresh one, so the pool recovers by itself once the server is back.
/// A thread inside a transaction gets its transaction's connection again. Thread-safe.
class PgPool {
public:
    /// A connection on loan; returned to the pool (or dropped when broken) when destroyed.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        /// The connection.
        PgConnection& connection() { return *connection_; }
        /// True when this thread's open transaction runs on the connection.
        bool inTransaction() const { return borrowed_; }
        /// True when the connection had served earlier leases (it may have been closed by the server
        /// since, unnoticed); false for one opened for this lease.
        bool reused() const { return reused_; }

    private:
        friend class PgPool;
        Lease(PgPool* pool, PgConnection* connection, bool borrowed, bool reused)
            : pool_(pool), connection_(connection), borrowed_(borrowed), reused_(reused) {}
        PgPool* pool_;
        PgConnection* connection_;
        bool borrowed_;
        bool reused_;
    };

    /// A pool for `url` of at most `size` connections; a lease waits at most `waitLimit` for one.
    PgPool(std::string url, std::size_t size, std::chrono::milliseconds waitLimit);

    /// A connection for this thread; throws PgError when the database cannot be reached or StorageError
    /// when every connection stays busy past the wait limit.
    Lease acquire();
    /// Marks `lease`'s connection as this thread's transaction until endTransaction().
    void beginTransaction(Lease& lease);
    /// Ends the mark set by beginTransaction().
    void endTransaction();

private:
    void giveBack(PgConnection* connection);

    std::string url_;
    std::size_t size_;
    std::chrono::milliseconds waitLimit_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
    std::vector<std::unique_ptr<PgConnection>> busy_;
    std::size_t opening_ = 0;
    std::unordered_map<std::thread::id, PgConnection*> transactions_;
};

} // namespace kd::backend::postgres
