// The leaderboard's boards as Redis sorted sets: a copy of the database's ranks that several servers share.
//
// Per board the set holds one member per player, scored by the score; equal scores are ordered by the
// member, which starts with the low word of the entry's rank key (the inverted "new best" sequence) as
// eight hex digits, so ZREVRANK ranks ties exactly as the database does: who reached the score first.
// A hash maps each player to their member, another to the name shown with the entry. Every change is a
// Lua script, so a reader never sees half of one. Updates only ever raise a player's entry, which makes
// them safe to apply late, twice, or out of order.
//
// Rebuilding copies the database page by page into fresh keys and then renames them over the live ones
// in one step. While it runs, updates go to both the live and the fresh keys, so nothing committed
// meanwhile is lost. A `ready` key, set by a finished rebuild, tells an index that was copied from the
// database from an empty Redis (a restarted one, say).
#pragma once

#include "backend/Storage.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct redisContext;

namespace kd::backend::rank {

/// A Redis failure (unreachable, time-out, an error reply); the caller answers from the database instead.
class RedisError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Where the Redis server is: `redis://HOST:PORT[/DB]` or `unix:PATH` (a Unix socket).
struct RedisAddress {
    std::string host;
    int port = 6379;
    std::string socketPath; ///< set for a Unix socket instead of host and port
    int database = 0;

    /// Parses the forms above; throws std::invalid_argument with a clear text otherwise.
    static RedisAddress parse(const std::string& url);
    /// The address as shown in logs.
    std::string describe() const;
};

/// What a read of the index answers.
enum class IndexState { ready, notReady };

/// One player's entry as the index holds it (rank from 1).
struct IndexedEntry {
    UserId userId = 0;
    std::int64_t rank = 0;
    std::int32_t score = 0;
    std::string displayName;
    std::optional<std::string> country;
};

class RedisRankIndex {
public:
    /// Entries read from the store per page of a rebuild.
    static constexpr int kDefaultRebuildPage = 5000;

    /// Connects lazily; `timeout` bounds every connect and command; a rebuild copies `rebuildPage`
    /// entries per page.
    explicit RedisRankIndex(RedisAddress address,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(1000),
                            int rebuildPage = kDefaultRebuildPage);
    ~RedisRankIndex();
    RedisRankIndex(const RedisRankIndex&) = delete;
    RedisRankIndex& operator=(const RedisRankIndex&) = delete;

    const RedisAddress& address() const { return address_; }

    /// The player's entry on `board`: nothing when the player has none; throws RedisError, or returns
    /// notReady when the index was never built on this Redis.
    IndexState entryOf(int board, UserId user, std::optional<IndexedEntry>& entry);
    /// The best `count` entries of `board`, best first.
    IndexState top(int board, int count, std::vector<IndexedEntry>& entries);
    /// Raises the players' entries to these (committed) ones; an entry already as high stays.
    void raise(int board, const std::vector<KeyedEntry>& entries);

    /// Copies both boards from the store into fresh keys and swaps them in; returns the entries copied.
    /// Waits while another server rebuilds, then rebuilds anyway (its copy may predate this server's
    /// last commits).
    std::int64_t rebuildFrom(Storage& store);

    /// True when the index holds every committed best of both boards: it was built on this Redis, and
    /// each board's entry count and score sum equal the store's (read after the index's). A missed new
    /// best or a missed first entry changes one of them; a missed change of country alone does not.
    bool isCurrentWith(Storage& store, std::int64_t& entries);

    /// Forgets the index (for tests: the state of a Redis restarted without its data).
    void clearAll();

private:
    struct Connection;
    class Lease;
    friend class Lease;

    std::unique_ptr<Connection> connect();
    void give(std::unique_ptr<Connection> connection);
    void raiseOn(const std::string& prefix, bool mirror, int board, const std::vector<KeyedEntry>& entries);
    /// Adds one page of a rebuild to the fresh keys under `fresh`.
    void loadInto(const std::string& fresh, int board, const std::vector<KeyedEntry>& page);
    /// Runs one of the index's scripts with `arguments` followed by each entry's id, member, score and name.
    void runEntryScript(const char* script, std::vector<std::string> arguments,
                        const std::vector<KeyedEntry>& entries);

    RedisAddress address_;
    std::chrono::milliseconds timeout_;
    int rebuildPage_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

/// The sorted-set member of an entry: its key's low word as eight hex digits, then the user id.
std::string memberOf(const KeyedEntry& entry);

} // namespace kd::backend::rank
