// The backend store on one SQLite database file (WAL mode, prepared statements only).
#pragma once

#include "backend/Storage.h"
#include "backend/sqlite/SqliteDb.h"

#include <memory>
#include <string>

namespace kd::backend::sqlite {

/// Storage on a SQLite file. Opening migrates the schema. Not thread-safe: one caller at a time.
class SqliteStorage final : public Storage {
public:
    /// Opens or creates the database at `path` (":memory:" for a private in-memory one) and migrates it.
    explicit SqliteStorage(const std::string& path);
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
