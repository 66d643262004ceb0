// The backend store on one SQLite database file (WAL mode, prepared statements only).
#pragma once

#include "backend/Storage.h"
#include "backend/sqlite/SqliteDb.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kd::backend::sqlite {

/// How much memory a connection may keep for the database file.
struct SqliteSettings {
    /// Upper bound of the page cache in KiB (PRAGMA cache_size = -N). The server's default suits a large
    /// leaderboard; the cache fills with every page written until it reaches this bound.
    int cacheKiB = 32 * 1024;
    /// Bytes of the file read through a memory map (PRAGMA mmap_size); 0 reads through the cache only.
    std::int64_t mmapBytes = 256 * 1024 * 1024;
    /// Checks the whole file when opening it (PRAGMA quick_check, which reads every page): a damaged file
    /// then throws SqliteError with SQLITE_CORRUPT at once instead of failing some later query. For small
    /// files only.
    bool checkOnOpen = false;
    /// Read-only connections besides the writer, opened on demand: reads from several threads run in
    /// parallel on WAL snapshots instead of queueing behind writes. 0 runs every call on the writer.
    /// Each has its own page cache of up to `cacheKiB`. An in-memory database has no readers. By default
    /// one per core (at least 8), so the server's request threads never queue for one.
    int readers = static_cast<int>(std::max(8u, std::thread::hardware_concurrency()));
};

/// Storage on a SQLite file. Opening migrates the schema. Thread-safe: writes (and every call inside
/// `transaction`) take turns on one writer connection; other reads run on the reader connections.
class SqliteStorage final : public Storage {
public:
    /// Opens or creates the database at `path` (":memory:" for a private in-memory one) and migrates it;
    /// throws StorageError for a cache bound below 1 KiB or a negative map size, SqliteError whose
    /// damagedFile() is true for a file that is damaged or no database, and NewerSchemaError for one of a
    /// newer program.
    explicit SqliteStorage(const std::string& path, const SqliteSettings& settings = {});
    ~SqliteStorage() override;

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

    /// Bytes the connection's page cache holds now (SQLite's SQLITE_DBSTATUS_CACHE_USED).
    std::int64_t cacheBytesUsed() const;

private:
    struct Statements;
    struct ReadStatements;
    struct Reader;
    class WriteLock;

    void runTransaction(const std::function<void()>& work, bool writes);
    // Gives the entries of every board the sequence numbers 1..n in their order, once the sequence ran out.
    void renumberEntries();
    void moveCounters(std::int64_t board, std::optional<std::int64_t> oldKey, std::int64_t newKey);
    /// Runs `read` on a reader connection, or on the writer inside this thread's transaction (to see its
    /// own writes) and when there are no readers.
    template <typename Read> auto withReader(Read&& read);
    std::unique_ptr<Reader> borrowReader();
    void giveBack(std::unique_ptr<Reader> reader);

    std::string path_;
    SqliteSettings settings_;
    Connection connection_;
    std::unique_ptr<Statements> sql_;
    std::unique_ptr<ReadStatements> writerReads_;
    int transactionDepth_ = 0;

    // The writer: held for every write; recursive, because calls nest inside transaction().
    std::recursive_mutex writeMutex_;
    int writeDepth_ = 0;
    std::atomic<std::thread::id> writerThread_{};

    std::mutex readersMutex_;
    std::condition_variable readerFreed_;
    std::vector<std::unique_ptr<Reader>> idleReaders_;
    int openReaders_ = 0;
};

} // namespace kd::backend::sqlite
