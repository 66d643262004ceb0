// The backend store on one SQLite database file (WAL mode, prepared statements only).
#pragma once

#include "backend/Storage.h"
#include "backend/sqlite/SqliteDb.h"

#include <cstdint>
#include <memory>
#include <string>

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
};

/// Storage on a SQLite file. Opening migrates the schema. Not thread-safe: one caller at a time.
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
    void setCountry(UserId user, const std::optional<std::string>& country) override;
    void setPasswordHash(UserId user, std::string_view passwordHash) override;
    void createSession(std::string_view tokenHash, UserId user, UnixSeconds expiresAt) override;
    std::optional<UserId> useSession(std::string_view tokenHash, UnixSeconds now,
                                     UnixSeconds newExpiry) override;
    std::int64_t deleteExpiredSessions(UnixSeconds now) override;
    bool submitScore(UserId user, std::int32_t score, UnixSeconds now) override;
    std::optional<LeaderboardEntry> entryOf(UserId user) override;
    std::vector<LeaderboardEntry> topEntries(int count) override;
    bool submitVerifiedScore(UserId user, std::int32_t score, UnixSeconds now) override;
    std::optional<LeaderboardEntry> verifiedEntryOf(UserId user) override;
    std::vector<LeaderboardEntry> topVerifiedEntries(int count) override;
    void addHits(const std::vector<std::string>& hits, UnixSeconds receivedAt) override;
    std::optional<FailureRecord> failuresOf(std::string_view scope, std::string_view key) override;
    void recordFailure(std::string_view scope, std::string_view key, UnixSeconds now,
                       UnixSeconds forgetAfter) override;
    void forgetFailures(std::string_view scope, std::string_view key) override;
    void transaction(const std::function<void()>& work) override;

    /// Bytes the connection's page cache holds now (SQLite's SQLITE_DBSTATUS_CACHE_USED).
    std::int64_t cacheBytesUsed() const;

private:
    struct Statements;

    void runTransaction(const std::function<void()>& work, bool writes);
    bool submitTo(std::int64_t board, UserId user, std::int32_t score, UnixSeconds now);
    std::optional<LeaderboardEntry> entryOn(std::int64_t board, UserId user);
    std::vector<LeaderboardEntry> topOn(std::int64_t board, int count);
    std::int64_t entriesAbove(std::int64_t board, std::int64_t key);
    void moveCounters(std::int64_t board, std::optional<std::int64_t> oldKey, std::int64_t newKey);

    Connection connection_;
    std::unique_ptr<Statements> sql_;
    int transactionDepth_ = 0;
};

} // namespace kd::backend::sqlite
