// A store whose ranks and top rows are answered from a shared Redis rank index when it is usable.
//
// The wrapped store stays the record: every write goes to it first, and only after its commit is the new
// best copied to the index. A server killed between the two leaves the index behind; every server start
// checks it against the store (entry counts and score sums per board) and rebuilds it when they differ,
// which repairs that. When Redis is unreachable, answers an error, or lost the
// index (a restart), the ranks come from the store, the first failure is logged, and a background thread
// rebuilds the index once Redis answers again; until then, and while that rebuild runs, the store answers.
#pragma once

#include "backend/ForwardingStorage.h"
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

class CachedRankStorage final : public ForwardingStorage {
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

    // The calls this store answers or follows itself; every other goes straight to the wrapped store.
    void setCountry(UserId user, const std::optional<std::string>& country) override;
    bool submitScore(Board board, UserId user, std::int32_t score, UnixSeconds now) override;
    std::optional<LeaderboardEntry> entryOf(Board board, UserId user) override;
    std::vector<LeaderboardEntry> topEntries(Board board, int count) override;
    void transaction(const std::function<void()>& work) override;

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
