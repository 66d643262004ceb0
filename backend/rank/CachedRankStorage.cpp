// The store decorator that answers ranks from the shared Redis index and keeps it in step after commits.
#include "backend/rank/CachedRankStorage.h"

#include <unordered_map>
#include <utility>

namespace kd::backend::rank {
namespace {

// Board numbers as the index uses them in its key names: 0 selects the keys under b0 and 1 those
// under b1.
constexpr int kAllScores = 0;
constexpr int kVerifiedScores = 1;

// New bests written inside this thread's open transaction, per store, copied to the index at its commit.
struct OpenTransaction {
    // Counts nested transaction() calls of one store on this thread; only the call that brings it
    // back to 0 copies to the index.
    int depth = 0;
    // Board and user only, without score or key: the entry is read again after the commit, so a
    // pair listed twice costs just a second, harmless copy.
    std::vector<std::pair<int, UserId>> newBests;
};
// Keyed by the store's address, so two stores used by one thread keep separate lists. An entry
// exists only while a transaction of that store is open on this thread, which lets the readers
// test for one with count(this).
thread_local std::unordered_map<const void*, OpenTransaction> openTransactions;

LeaderboardEntry toEntry(const IndexedEntry& entry) {
    return LeaderboardEntry{entry.userId, entry.rank, entry.country, entry.displayName, entry.score};
}

} // namespace

CachedRankStorage::CachedRankStorage(std::unique_ptr<Storage> store, RedisAddress redis,
                                     RankCacheOptions options)
    : ForwardingStorage(std::move(store)), index_(std::move(redis), options.timeout, options.rebuildPage),
      options_(std::move(options)) {
    // Started once all other members exist, since the loop uses them at once. usable_ is still
    // false here, so without a call to start() the repairer makes the first attempt itself after
    // one retryInterval.
    repairer_ = std::thread([this] { repairLoop(); });
}

CachedRankStorage::~CachedRankStorage() {
    {
        // The flag changes under the mutex the repairer waits with, so it cannot slip between the
        // repairer's check and its sleep. The join then lasts until a running start() has
        // returned, before any member is destroyed.
        std::lock_guard lock(repairMutex_);
        stopping_ = true;
    }
    repairWake_.notify_all();
    repairer_.join();
}

bool CachedRankStorage::start() {
    std::lock_guard rebuilding(rebuildMutex_);
    // The repairer may have waited here while the server's own start made the index usable: nothing is
    // left to repair, and a second pass would copy into the index what the first one did not see.
    if (usable_) return true;
    // Set before the store is read: a best committed earlier is found by that read, and one
    // committed from now on is sent to Redis by copyToIndex() although usable_ is false.
    repairing_ = true;
    missed_ = false;
    const auto began = std::chrono::steady_clock::now();
    try {
        std::int64_t held = 0;
        if (index_.isCurrentWith(*store_, held)) {
            {
                std::lock_guard lock(repairMutex_);
                loggedLoss_ = false;
            }
            repairing_ = false;
            usable_ = true;
            if (options_.log)
                options_.log("rank cache: index on Redis at " + index_.address().describe() +
                             " is current with the database, " + std::to_string(held) + " entries");
            return true;
        }
        const std::int64_t copied = index_.rebuildFrom(*store_);
        repairing_ = false;
        // The best whose copy failed may belong to a page that was already read, so the finished
        // index could lack it. The result is treated as a loss and the repairer starts over.
        if (missed_) {
            lose("a new best missed the index while it was rebuilt");
            return false;
        }
        {
            std::lock_guard lock(repairMutex_);
            loggedLoss_ = false;
        }
        usable_ = true;
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        if (options_.log)
            options_.log("rank cache: index on Redis at " + index_.address().describe() + " rebuilt, " +
                         std::to_string(copied) + " entries in " + std::to_string(took.count()) + " ms");
        return true;
    } catch (const RedisError& error) {
        // Ends the mirroring of new bests, so that commits do not each wait for a Redis that just
        // failed.
        repairing_ = false;
        lose(error.what());
        return false;
    } catch (const StorageError& error) {
        repairing_ = false;
        lose(std::string("the database could not be read for the index: ") + error.what());
        return false;
    }
}

// Called from request threads as well as from start(), which then holds rebuildMutex_; the lock
// order is therefore rebuildMutex_ first, repairMutex_ second. loggedLoss_ keeps repeated failures
// to one log line until start() succeeds and clears it.
void CachedRankStorage::lose(const std::string& why) {
    usable_ = false;
    {
        std::lock_guard lock(repairMutex_);
        if (!loggedLoss_ && options_.log)
            options_.log("rank cache: " + why + "; ranks come from the database until the index is rebuilt");
        loggedLoss_ = true;
    }
    repairWake_.notify_all();
}

void CachedRankStorage::repairLoop() {
    std::unique_lock lock(repairMutex_);
    for (;;) {
        repairWake_.wait(lock, [&] { return stopping_ || !usable_; });
        if (stopping_) return;
        // A pause before each attempt, so a Redis that is down is not hammered.
        if (repairWake_.wait_for(lock, options_.retryInterval, [&] { return stopping_; })) return;
        // Another caller of start() may have made the index usable during the pause.
        if (usable_) continue;
        // start() and lose() lock repairMutex_ themselves, so holding it across the call would
        // deadlock.
        lock.unlock();
        start();
        lock.lock();
    }
}

void CachedRankStorage::transaction(const std::function<void()>& work) {
    // The reference stays valid while nested work adds other stores to the map, because
    // unordered_map does not move its elements.
    OpenTransaction& open = openTransactions[this];
    ++open.depth;
    try {
        store_->transaction(work);
    } catch (...) {
        // A failed outermost transaction committed nothing, so its list is dropped uncopied. After
        // a failed inner call the list stays, which does no harm as the copy reads what was really
        // committed.
        if (--open.depth == 0) openTransactions.erase(this);
        throw;
    }
    if (--open.depth > 0) return;
    // The list is moved out and the entry erased before copying, so this thread no longer counts
    // as inside a transaction; the erase also ends the life of open.
    const std::vector<std::pair<int, UserId>> committed = std::move(open.newBests);
    openTransactions.erase(this);
    for (const auto& [board, user] : committed)
        copyToIndex(board, user);
}

void CachedRankStorage::afterCommit(int board, UserId user) {
    const auto open = openTransactions.find(this);
    if (open != openTransactions.end() && open->second.depth > 0) {
        open->second.newBests.emplace_back(board, user);
        return;
    }
    copyToIndex(board, user);
}

void CachedRankStorage::copyToIndex(int board, UserId user) {
    // With the index lost and no rebuild under way, the next rebuild reads this commit from the store.
    if (!usable_ && !repairing_) return;
    try {
        // Reads the committed entry instead of taking the score from the caller. As raise() does
        // not lower a score, two threads copying the same player may finish in either order and
        // the higher best stays.
        const std::optional<KeyedEntry> entry = store_->keyedEntryOf(board, user);
        if (entry) index_.raise(board, {*entry});
    } catch (const RedisError& error) {
        missed_ = true;
        lose(error.what());
    }
}

bool CachedRankStorage::submitScore(Board board, UserId user, std::int32_t score, UnixSeconds now) {
    const bool newBest = store_->submitScore(board, user, score, now);
    if (newBest) afterCommit(static_cast<int>(boardColumn(board)), user);
    return newBest;
}

void CachedRankStorage::setCountry(UserId user, const std::optional<std::string>& country) {
    store_->setCountry(user, country);
    // The index keeps names only with entries; a changed country means the next rebuild must see it.
    for (int board : {kAllScores, kVerifiedScores})
        afterCommit(board, user);
}

std::optional<LeaderboardEntry> CachedRankStorage::entryOf(Board board, UserId user) {
    return entryOn(static_cast<int>(boardColumn(board)), user);
}

std::vector<LeaderboardEntry> CachedRankStorage::topEntries(Board board, int count) {
    return topOn(static_cast<int>(boardColumn(board)), count);
}

std::optional<LeaderboardEntry> CachedRankStorage::entryOn(int board, UserId user) {
    // The cast back gives the right board only while each Board value equals its column number;
    // topOn() relies on the same.
    const auto fromStore = [&] { return store_->entryOf(static_cast<Board>(board), user); };
    // Inside a transaction the store's own view is the one that sees its uncommitted rows.
    if (!usable_ || openTransactions.count(this)) return fromStore();
    try {
        std::optional<IndexedEntry> entry;
        if (index_.entryOf(board, user, entry) == IndexState::notReady) {
            lose("the index is missing on Redis at " + index_.address().describe() + " (restarted?)");
            return fromStore();
        }
        // A usable index without the player is a final answer; the store is not asked again.
        if (!entry) return std::nullopt;
        return toEntry(*entry);
    } catch (const RedisError& error) {
        lose(error.what());
        return fromStore();
    }
}

std::vector<LeaderboardEntry> CachedRankStorage::topOn(int board, int count) {
    const auto fromStore = [&] { return store_->topEntries(static_cast<Board>(board), count); };
    if (!usable_ || openTransactions.count(this)) return fromStore();
    try {
        std::vector<IndexedEntry> entries;
        if (index_.top(board, count, entries) == IndexState::notReady) {
            lose("the index is missing on Redis at " + index_.address().describe() + " (restarted?)");
            return fromStore();
        }
        std::vector<LeaderboardEntry> rows;
        rows.reserve(entries.size());
        for (const IndexedEntry& entry : entries)
            rows.push_back(toEntry(entry));
        return rows;
    } catch (const RedisError& error) {
        lose(error.what());
        return fromStore();
    }
}

} // namespace kd::backend::rank
