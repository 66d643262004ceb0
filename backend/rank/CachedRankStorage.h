// A store whose ranks and top rows are answered from a shared Redis rank index when it is usable.
//
// The wrapped store stays the record: every write goes to it first, and only after its commit is the new
// best copied to the index. A server killed between the two leaves the index behind; every server start
// checks it against the store (entry counts and score sums per board) and rebuilds it when they differ,
// which repairs that. When Redis is unreachable, answers an error, or lost the
// index (a restart), the ranks come from the store, the first failure is logged, and a background thread
// rebuilds the index once Redis answers again; until then, and while that rebuild runs, the store answers.
#pragma once

#include "backend/Storage.h"
#include "backend/rank/RedisRankIndex.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kd::backend::rank {

struct RankCacheOptions {
    /// Bounds every Redis connect and command.
    std::chrono::milliseconds timeout{1000};
    /// Wait between two repair attempts while Redis is unusable.
    std::chrono::milliseconds retryInterval{2000};
    /// Entries per page when the index is copied from the store.
    int rebuildPage = RedisRankIndex::kDefaultRebuildPage;
    /// Receives one line per change of state (unusable, rebuilt); never a secret.
    std::function<void(const std::string&)> log;
};

class CachedRankStorage final : public Storage {
public:
    /// Wraps `store`. Call `start()` to build the index before serving.
    CachedRankStorage(std::unique_ptr<Storage> store, RedisAddress redis, RankCacheOptions options = {});
    ~CachedRankStorage() override;

    /// Checks the index against the store and rebuilds it when it is behind (or missing); when that fails
    /// (Redis unreachable), logs it and leaves the repair to the background. True when the index is usable
    /// afterwards.
    bool start();
    /// True while ranks are answered from Redis.
    bool usingIndex() const { return usable_; }
    /// The index itself (tests and benchmarks).
    RedisRankIndex& index() { return index_; }
    /// The wrapped store.
    Storage& store() { return *store_; }

    std::optional<UserId> createAccount(const NewAccount& account) override {
        return store_->createAccount(account);
    }
    std::optional<Account> findAccount(std::string_view userName) override {
        return store_->findAccount(userName);
    }
    std::optional<Account> findAccountById(UserId user) override { return store_->findAccountById(user); }
    void setCountry(UserId user, const std::optional<std::string>& country) override;
    void setPasswordHash(UserId user, std::string_view passwordHash) override {
        store_->setPasswordHash(user, passwordHash);
    }
    void createSession(std::string_view tokenHash, UserId user, UnixSeconds expiresAt) override {
        store_->createSession(tokenHash, user, expiresAt);
    }
    std::optional<UserId> useSession(std::string_view tokenHash, UnixSeconds now,
                                     UnixSeconds newExpiry) override {
        return store_->useSession(tokenHash, now, newExpiry);
    }
    std::int64_t deleteExpiredSessions(UnixSeconds now) override {
        return store_->deleteExpiredSessions(now);
    }
    void deleteSession(std::string_view tokenHash) override { store_->deleteSession(tokenHash); }
    void keepNewestSessions(UserId user, int keep, std::string_view newestTokenHash) override {
        store_->keepNewestSessions(user, keep, newestTokenHash);
    }
    void deleteOtherSessions(UserId user, std::string_view keepTokenHash) override {
        store_->deleteOtherSessions(user, keepTokenHash);
    }

    bool submitScore(Board board, UserId user, std::int32_t score, UnixSeconds now) override;
    std::optional<LeaderboardEntry> entryOf(Board board, UserId user) override;
    std::vector<LeaderboardEntry> topEntries(Board board, int count) override;
    std::optional<KeyedEntry> keyedEntryOf(int board, UserId user) override {
        return store_->keyedEntryOf(board, user);
    }
    std::vector<KeyedEntry> keyedEntriesBelow(int board, std::int64_t belowKey, int limit) override {
        return store_->keyedEntriesBelow(board, belowKey, limit);
    }
    BoardSummary boardSummary(int board) override { return store_->boardSummary(board); }

    std::optional<FailureRecord> failuresOf(std::string_view scope, std::string_view key) override {
        return store_->failuresOf(scope, key);
    }
    void recordFailure(std::string_view scope, std::string_view key, UnixSeconds now,
                       UnixSeconds forgetAfter) override {
        store_->recordFailure(scope, key, now, forgetAfter);
    }
    void forgetFailures(std::string_view scope, std::string_view key) override {
        store_->forgetFailures(scope, key);
    }
    void addHits(const std::vector<std::string>& hits, UnixSeconds receivedAt) override {
        store_->addHits(hits, receivedAt);
    }
    void trimHits(std::int64_t keepRows, UnixSeconds keepSince) override {
        store_->trimHits(keepRows, keepSince);
    }
    std::int64_t hitCount() override { return store_->hitCount(); }
    std::int64_t addToRate(std::string_view scope, std::string_view key, UnixSeconds windowStart,
                           std::int64_t amount, UnixSeconds forgetBefore) override {
        return store_->addToRate(scope, key, windowStart, amount, forgetBefore);
    }
    std::int64_t rateOf(std::string_view scope, std::string_view key, UnixSeconds windowStart) override {
        return store_->rateOf(scope, key, windowStart);
    }
    void transaction(const std::function<void()>& work) override;
    bool concurrent() const override { return store_->concurrent(); }

private:
    std::optional<LeaderboardEntry> entryOn(int board, UserId user);
    std::vector<LeaderboardEntry> topOn(int board, int count);
    /// Copies the player's committed entry on `board` to the index, now or when this thread's
    /// transaction commits.
    void afterCommit(int board, UserId user);
    void copyToIndex(int board, UserId user);
    /// Redis failed: answer from the store and have the index rebuilt.
    void lose(const std::string& why);
    void repairLoop();

    std::unique_ptr<Storage> store_;
    RedisRankIndex index_;
    RankCacheOptions options_;
    std::atomic<bool> usable_{false};
    /// Set by every new best that did not reach the index; a rebuild that began before it is not enough.
    std::atomic<bool> missed_{false};
    /// True while a rebuild runs: new bests are copied (and mirrored into the rebuild) even when unusable.
    std::atomic<bool> repairing_{false};
    std::mutex rebuildMutex_; ///< one rebuild at a time
    std::mutex repairMutex_;  ///< the repair thread's wake-up state and the log-once flag
    std::condition_variable repairWake_;
    bool stopping_ = false;
    bool loggedLoss_ = false;
    std::thread repairer_;
};

} // namespace kd::backend::rank
