// The backend store on PostgreSQL: shared by any number of server processes, pooled connections.
#pragma once

#include "backend/ServerThreads.h"
#include "backend/Storage.h"
#include "backend/postgres/PgPool.h"

#include <cstddef>
#include <functional>
#include <string>

namespace kd::backend::postgres {

/// Settings of a PostgreSQL store.
struct PgStorageOptions {
    /// Connections per process: one for every server thread that may call the store at once, so that
    /// no request waits in the process for a connection while PostgreSQL has cores to spare.
    std::size_t poolSize = defaultStoreCallers();
    std::chrono::milliseconds leaseWait{10'000}; ///< longest wait for a free connection
    int transactionAttempts = 4;                 ///< runs of a transaction that hit a deadlock
};

/// The own-entry statement ($1 board, $2 player): the entry's key, display name and country, and how
/// many entries rank above it, from one snapshot.
std::string entryStatement();

/// Storage on PostgreSQL. Opening connects and migrates the schema (in the URL's search_path).
/// Thread-safe: calls from several threads run on separate connections, and a lost connection is
/// replaced on the next call, so the store recovers when the database comes back.
class PgStorage final : public Storage {
public:
    /// Connects to `url` (libpq URL) and migrates; throws StorageError when that fails.
    explicit PgStorage(const std::string& url, PgStorageOptions options = {});
    ~PgStorage() override;

    std::optional<UserId> createAccount(const NewAccount& account) override;
    std::optional<Account> findAccount(std::string_view userName) override;
    std::optional<Account> findAccountById(UserId user) override;
    void setCountry(UserId user, const std::optional<std::string>& country) override;
    void setPasswordHash(UserId user, std::string_view passwordHash) override;
    void createSession(std::string_view tokenHash, UserId user, UnixSeconds expiresAt) override;
    std::optional<UserId> useSession(std::string_view tokenHash, UnixSeconds now,
                                     UnixSeconds newExpiry) override;
    std::int64_t deleteExpiredSessions(UnixSeconds now) override;
    void deleteSession(std::string_view tokenHash) override;
    void keepNewestSessions(UserId user, int keep, std::string_view newestTokenHash) override;
    void deleteOtherSessions(UserId user, std::string_view keepTokenHash) override;
    bool submitScore(Board board, UserId user, std::int32_t score, UnixSeconds now) override;
    std::optional<LeaderboardEntry> entryOf(Board board, UserId user) override;
    std::vector<LeaderboardEntry> topEntries(Board board, int count) override;
    std::optional<KeyedEntry> keyedEntryOf(int board, UserId user) override;
    std::vector<KeyedEntry> keyedEntriesBelow(int board, std::int64_t belowKey, int limit) override;
    BoardSummary boardSummary(int board) override;
    std::optional<FailureRecord> failuresOf(std::string_view scope, std::string_view key) override;
    void recordFailure(std::string_view scope, std::string_view key, UnixSeconds now,
                       UnixSeconds forgetAfter) override;
    void forgetFailures(std::string_view scope, std::string_view key) override;
    void addHits(const std::vector<std::string>& hits, UnixSeconds receivedAt) override;
    void trimHits(std::int64_t keepRows, UnixSeconds keepSince) override;
    std::int64_t hitCount() override;
    std::int64_t addToRate(std::string_view scope, std::string_view key, UnixSeconds windowStart,
                           std::int64_t amount, UnixSeconds forgetBefore) override;
    std::int64_t rateOf(std::string_view scope, std::string_view key, UnixSeconds windowStart) override;
    void transaction(const std::function<void()>& work) override;
    bool concurrent() const override { return true; }

private:
    // Runs `work` in a transaction of its own (retried on deadlock), or inside this thread's open one.
    void atomically(const std::function<void(PgConnection&)>& work);
    // Runs `work` on a leased connection. A pooled connection the server closed while it sat idle (a
    // database restart) fails at once; then `work` runs once more on a fresh connection.
    template <typename Work> auto withConnection(Work&& work);
    bool submitOnce(std::int64_t board, UserId user, std::int32_t score, UnixSeconds now);
    // Gives the entries of every board the sequence numbers 1..n in their order, once the sequence ran out.
    void renumberEntries();
    std::optional<UserId> useSessionOn(PgConnection& c, std::string_view tokenHash, UnixSeconds now,
                                       UnixSeconds newExpiry);

    PgStorageOptions options_;
    PgPool pool_;
    std::string entrySql_;
};

} // namespace kd::backend::postgres
