// Storage interface of the game backend: accounts, sessions, the HIGH_SCORE leaderboard and analytics hits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kd::backend {

/// Backend user id; shown to clients as its decimal text.
using UserId = std::int64_t;
/// Seconds since the Unix epoch.
using UnixSeconds = std::int64_t;

/// A failure of the storage itself (I/O, corruption, schema too new); never a validation result.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One account as stored. `passwordHash` is a libsodium crypto_pwhash string, never a password.
struct Account {
    UserId id = 0;
    std::string userName;
    std::string displayName;
    std::optional<std::string> country;
    std::string passwordHash;
};

/// The fields of an account about to be created.
struct NewAccount {
    std::string userName;
    std::string displayName;
    std::optional<std::string> country;
    std::string passwordHash;
    UnixSeconds createdAt = 0;
};

/// One leaderboard row: the player's best score and its exact rank (1 is the best).
struct LeaderboardEntry {
    UserId userId = 0;
    std::int64_t rank = 0;
    std::optional<std::string> country;
    std::string displayName;
    std::int32_t score = 0;
};

/// The boards of the leaderboard; the value is the `board` column of the score tables. `All` keeps every
/// score, `Verified` only scores whose replay the server re-simulated to exactly that score.
enum class Board : std::int32_t { All = 0, Verified = 1 };

/// The `board` column value of `board`.
constexpr std::int64_t boardColumn(Board board) {
    return static_cast<std::int64_t>(board);
}

/// Failed sign-ins of one throttling key as stored.
struct FailureRecord {
    int failures = 0;
    UnixSeconds lastFailure = 0;
};

/// Persistent state of the backend: everything several server processes on one database must share.
/// Implementations need not be thread-safe: `Api` serialises calls unless `concurrent()` says otherwise.
///
/// The leaderboard has two boards in the same tables (see `Board`), each with its own best per player and
/// its own rank counters; `?verified=true` reads `Board::Verified`.
class Storage {
public:
    virtual ~Storage() = default;

    /// Creates an account; returns its id, or nothing when the user name is already taken.
    virtual std::optional<UserId> createAccount(const NewAccount& account) = 0;
    /// The account with exactly this user name, if any.
    virtual std::optional<Account> findAccount(std::string_view userName) = 0;
    /// The account with this id, if any.
    virtual std::optional<Account> findAccountById(UserId user) = 0;
    /// Sets the account's country (nothing clears it).
    virtual void setCountry(UserId user, const std::optional<std::string>& country) = 0;
    /// Replaces the account's password hash (used to upgrade hashes made with an older cost).
    virtual void setPasswordHash(UserId user, std::string_view passwordHash) = 0;

    /// Stores a session under the hash of its token.
    virtual void createSession(std::string_view tokenHash, UserId user, UnixSeconds expiresAt) = 0;
    /// The session's user if the hash is known and unexpired at `now`; its expiry moves on to `newExpiry`.
    virtual std::optional<UserId> useSession(std::string_view tokenHash, UnixSeconds now,
                                             UnixSeconds newExpiry) = 0;
    /// Removes sessions that expired at or before `now`; returns how many.
    virtual std::int64_t deleteExpiredSessions(UnixSeconds now) = 0;
    /// Ends the session stored under `tokenHash` (nothing when it is unknown).
    virtual void deleteSession(std::string_view tokenHash) = 0;
    /// Keeps the session under `newestTokenHash` and the `keep` - 1 other sessions of `user` that were used
    /// last (latest expiry); removes the others.
    virtual void keepNewestSessions(UserId user, int keep, std::string_view newestTokenHash) = 0;
    /// Removes every session of `user` except the one under `keepTokenHash`.
    virtual void deleteOtherSessions(UserId user, std::string_view keepTokenHash) = 0;

    /// Records a submitted score on `board`, keeping the player's best there; true when it became the new
    /// best. Equal scores rank by who reached them first, so an equal resubmission changes nothing.
    /// When the "new best" sequence runs out, the store renumbers every entry in order and goes on.
    /// A verified score goes on both boards: the caller submits it to each.
    virtual bool submitScore(Board board, UserId user, std::int32_t score, UnixSeconds now) = 0;
    /// The player's own row on `board`, or nothing when the player has no score there.
    virtual std::optional<LeaderboardEntry> entryOf(Board board, UserId user) = 0;
    /// The best `count` rows of `board`, best first, ranked 1..n.
    virtual std::vector<LeaderboardEntry> topEntries(Board board, int count) = 0;

    /// The failures counted for `key` in `scope` ("userName", "address"), if any.
    virtual std::optional<FailureRecord> failuresOf(std::string_view scope, std::string_view key) = 0;
    /// Counts one failure of `key` at `now`, atomically even across processes: a key whose last failure is
    /// more than `forgetAfter` seconds old starts again at 1. Drops the keys of `scope` idle that long.
    virtual void recordFailure(std::string_view scope, std::string_view key, UnixSeconds now,
                               UnixSeconds forgetAfter) = 0;
    /// Clears the failures of `key` in `scope`.
    virtual void forgetFailures(std::string_view scope, std::string_view key) = 0;

    /// Stores analytics hits, each one JSON object text.
    virtual void addHits(const std::vector<std::string>& hits, UnixSeconds receivedAt) = 0;
    /// Drops the oldest hits beyond the newest `keepRows`, and hits received before `keepSince` (a bounded
    /// batch of the oldest per call, so that one call stays short).
    virtual void trimHits(std::int64_t keepRows, UnixSeconds keepSince) = 0;
    /// Number of stored hits.
    virtual std::int64_t hitCount() = 0;

    /// Adds `amount` to the count of `key` in `scope` for the window starting at `windowStart`, atomically
    /// even across processes, and returns the new count. Drops the windows of `scope` older than
    /// `forgetBefore`, which bounds the table to the current windows.
    virtual std::int64_t addToRate(std::string_view scope, std::string_view key, UnixSeconds windowStart,
                                   std::int64_t amount, UnixSeconds forgetBefore) = 0;
    /// The count of `key` in `scope` for the window starting at `windowStart` (0 when none).
    virtual std::int64_t rateOf(std::string_view scope, std::string_view key, UnixSeconds windowStart) = 0;

    /// Runs `work` as one transaction (committed when it returns, rolled back when it throws);
    /// the calls above nest inside it. Used for bulk loads.
    virtual void transaction(const std::function<void()>& work) = 0;

    /// True when the store takes calls from several threads at once (it pools connections inside).
    virtual bool concurrent() const { return false; }
};

/// Opens the store named by `url`: "sqlite:PATH" (a file, created if missing; its folder must exist) or a
/// libpq "postgresql://..." URL. Either store migrates its schema on opening. Throws StorageError for
/// other schemes or when the database cannot be opened.
std::unique_ptr<Storage> openStorage(std::string_view url);

} // namespace kd::backend
