// A store that hands every call to the store it wraps: the base of stores that change a few calls of
// another (the rank index in front of the database, test stores that watch or break one call).
#pragma once

#include "backend/Storage.h"

#include <memory>
#include <utility>

namespace kd::backend {

// Passes each Storage call straight to one owned inner store and returns that store's answer
// unchanged. A subclass overrides the calls it wants to change and reaches the inner store through
// store_, while the rest keep forwarding. Overrides act only on calls that come in through the
// outer object: when the inner store calls one of its own methods, the subclass does not see it.
// This class adds no state, locking or error handling, so an exception from the inner store
// reaches the caller as it is.
class ForwardingStorage : public Storage {
public:
    // Takes ownership of the store. It must not be null, because the forwarding methods
    // dereference it without a check.
    explicit ForwardingStorage(std::unique_ptr<Storage> store) : store_(std::move(store)) {}

    std::optional<UserId> createAccount(const NewAccount& account) override {
        return store_->createAccount(account);
    }
    std::optional<Account> findAccount(std::string_view userName) override {
        return store_->findAccount(userName);
    }
    std::optional<Account> findAccountById(UserId user) override { return store_->findAccountById(user); }
    // Leaderboard answers carry the player's country, so a subclass that keeps its own copies of
    // entries has to watch this call as well as submitScore.
    void setCountry(UserId user, const std::optional<std::string>& country) override {
        store_->setCountry(user, country);
    }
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

    bool submitScore(Board board, UserId user, std::int32_t score, UnixSeconds now) override {
        return store_->submitScore(board, user, score, now);
    }
    std::optional<LeaderboardEntry> entryOf(Board board, UserId user) override {
        return store_->entryOf(board, user);
    }
    std::vector<LeaderboardEntry> topEntries(Board board, int count) override {
        return store_->topEntries(board, count);
    }
    // The keyed calls and boardSummary name the board by a plain int, while submitScore, entryOf
    // and topEntries take a Board; a subclass that overrides both kinds has to match the two.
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
    // The inner store runs the work, but calls the work makes on the outer object still pass
    // through a subclass's overrides. Those overrides therefore run before the transaction has
    // ended, which matters to a subclass that updates state of its own there.
    void transaction(const std::function<void()>& work) override { store_->transaction(work); }
    // Gives the inner store's answer, which covers only that store. A subclass with mutable state
    // must guard it itself or override this, since callers may skip their own lock when it is
    // true.
    bool concurrent() const override { return store_->concurrent(); }

protected:
    // Protected so that overrides can call the inner store directly. It is destroyed after a
    // subclass's own members, so it is still alive while their destructors run.
    std::unique_ptr<Storage> store_;
};

} // namespace kd::backend
