// PostgreSQL store: accounts, sessions, the leaderboard with its rank counters, throttling, hits.
#include "backend/postgres/PgStorage.h"

#include "backend/postgres/PgSchema.h"
#include "backend/rank/RankKey.h"

#include <algorithm>
#include <tuple>

namespace kd::backend::postgres {
namespace {

// PostgreSQL's code for a sequence that reached its end.
constexpr const char* kSequenceExhausted = "2200H";

// A first submission raced another one of the same player; the transaction runs again.
struct RunAgain {};

// An integer array parameter in PostgreSQL's text form, e.g. {1,2,3}.
std::string arrayText(const std::vector<std::int64_t>& values) {
    std::string text = "{";
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i ? "," : "") + std::to_string(values[i]);
    return text + "}";
}

} // namespace

// The player's entry and its rank in one statement, so both come from one snapshot. The entries above
// are counted level by level (level 0 from the key index, levels 1..7 from the counters) from the
// shorter side of the key's node among its siblings, as rank::countAboveAt does: the larger siblings,
// or the parent's count minus the smaller siblings and the node itself. Each side holds at most 255
// nodes, whatever the size of the board.
//
// The levels are rows of `ranges`: one node range per level with the sign it counts with. The parent
// count a smaller-side level needs is the next level's own node, so that level's range takes it in (a
// larger side starts at the node, a smaller side stops before it) instead of reading it apart. All
// counter ranges are read by one join into the counters' key index, which holds the counts: the plan is
// one index-only scan rescanned seven times, a few dozen index tuples and little executor set-up. The
// levels' nodes are computed once (`sides` is materialised) rather than inlined into every use.
std::string entryStatement() {
    const std::string bits = std::to_string(rank::kDigitBits);
    const std::string lastDigit = std::to_string((1 << rank::kDigitBits) - 1);
    const std::string top = std::to_string(rank::kLevels);
    // The node of `level` (an SQL expression), the first of its siblings, and whether the smaller side
    // is the one read.
    const auto node = [&](const std::string& level) { return "(me.k >> (" + bits + " * " + level + "))"; };
    const auto firstChild = [&](const std::string& level) {
        return "((" + node(level) + " >> " + bits + ") << " + bits + ")";
    };
    const auto smallerSide = [&](const std::string& level) {
        return "(" + level + " < " + top + " AND " + node(level) + " - " + firstChild(level) + " + 1 < (" +
               firstChild(level) + " | " + lastDigit + ") - " + node(level) + ")";
    };
    return "WITH me AS MATERIALIZED (SELECT s.rank_key AS k, a.display_name, a.country FROM scores s "
           "JOIN accounts a ON a.id = s.user_id WHERE s.board = $1 AND s.user_id = $2), "
           "sides AS MATERIALIZED (SELECT l.level, " +
           node("l.level") + " AS node, " + firstChild("l.level") + " AS first_child, " +
           smallerSide("l.level") + " AS short, l.level > 0 AND " + smallerSide("(l.level - 1)") +
           " AS below_short FROM me, generate_series(0, " + top +
           ") AS l(level)), "
           "ranges AS MATERIALIZED (SELECT level, "
           "CASE WHEN short THEN first_child WHEN below_short THEN node ELSE node + 1 END AS low, "
           "CASE WHEN NOT short THEN first_child | " +
           lastDigit +
           " WHEN below_short THEN node - 1 ELSE node END AS high, "
           "CASE WHEN short THEN -1 ELSE 1 END AS sign FROM sides) "
           "SELECT me.k, me.display_name, me.country, ("
           "(SELECT COALESCE(sum(r.sign * c.count), 0) FROM ranges r JOIN rank_counts c ON c.board = $1 "
           "AND c.level = r.level AND c.node BETWEEN r.low AND r.high WHERE r.level > 0) + "
           "(SELECT COALESCE(sum(r.sign * (SELECT count(*) FROM scores WHERE board = $1 AND rank_key "
           "BETWEEN r.low AND r.high)), 0) FROM ranges r WHERE r.level = 0))::bigint FROM me";
}

PgStorage::PgStorage(const std::string& url, PgStorageOptions options)
    : options_(options), pool_(url, options.poolSize, options.leaseWait), entrySql_(entryStatement()) {
    PgPool::Lease lease = pool_.acquire();
    migrate(lease.connection());
}

PgStorage::~PgStorage() = default;

namespace {

// True when a failure on `lease` is worth one more run on a fresh connection.
bool staleConnection(const PgError& error, const PgPool::Lease& lease, int attempt) {
    return error.connectionLost() && lease.reused() && !lease.inTransaction() && attempt == 1;
}

} // namespace

template <typename Work> auto PgStorage::withConnection(Work&& work) {
    for (int attempt = 1;; ++attempt) {
        PgPool::Lease lease = pool_.acquire();
        try {
            return work(lease.connection());
        } catch (const PgError& error) {
            if (!staleConnection(error, lease, attempt)) throw;
        }
    }
}

void PgStorage::atomically(const std::function<void(PgConnection&)>& work) {
    for (int attempt = 1;; ++attempt) {
        PgPool::Lease lease = pool_.acquire();
        PgConnection& c = lease.connection();
        if (lease.inTransaction()) {
            c.exec("SAVEPOINT kd_nested");
            try {
                work(c);
            } catch (...) {
                c.exec("ROLLBACK TO SAVEPOINT kd_nested; RELEASE SAVEPOINT kd_nested");
                throw;
            }
            c.exec("RELEASE SAVEPOINT kd_nested");
            return;
        }
        try {
            c.exec("BEGIN");
            work(c);
            c.exec("COMMIT");
            return;
        } catch (const RunAgain&) {
            c.exec("ROLLBACK");
            if (attempt >= options_.transactionAttempts)
                throw StorageError("a score submission kept racing another one of the same player");
        } catch (const PgError& error) {
            if (!error.connectionLost()) {
                try {
                    c.exec("ROLLBACK");
                } catch (const StorageError&) {
                }
            }
            const bool again = error.retryable() || staleConnection(error, lease, attempt);
            if (!again || attempt >= options_.transactionAttempts) throw;
        }
    }
}

void PgStorage::transaction(const std::function<void()>& work) {
    PgPool::Lease lease = pool_.acquire();
    PgConnection& c = lease.connection();
    if (lease.inTransaction()) {
        c.exec("SAVEPOINT kd_nested");
        try {
            work();
        } catch (...) {
            c.exec("ROLLBACK TO SAVEPOINT kd_nested; RELEASE SAVEPOINT kd_nested");
            throw;
        }
        c.exec("RELEASE SAVEPOINT kd_nested");
        return;
    }
    c.exec("BEGIN");
    pool_.beginTransaction(lease);
    try {
        work();
    } catch (...) {
        pool_.endTransaction();
        try {
            c.exec("ROLLBACK");
        } catch (const StorageError&) {
            // The connection is gone; the server rolled the transaction back itself.
        }
        throw;
    }
    pool_.endTransaction();
    c.exec("COMMIT");
}

std::optional<UserId> PgStorage::createAccount(const NewAccount& account) {
    const PgResult result = withConnection([&](PgConnection& c) {
        return c.run("INSERT INTO accounts(user_name, display_name, country, password_hash, created_at) "
                     "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (user_name) DO NOTHING RETURNING id",
                     {account.userName, account.displayName, account.country, account.passwordHash,
                      account.createdAt});
    });
    if (result.rows() == 0) return std::nullopt;
    return result.integer(0, 0);
}

std::optional<Account> PgStorage::findAccount(std::string_view userName) {
    const PgResult r = withConnection([&](PgConnection& c) {
        return c.run(
            "SELECT id, user_name, display_name, country, password_hash FROM accounts WHERE user_name = $1",
            {userName});
    });
    if (r.rows() == 0) return std::nullopt;
    return Account{r.integer(0, 0), r.text(0, 1), r.text(0, 2), r.optionalText(0, 3), r.text(0, 4)};
}

std::optional<Account> PgStorage::findAccountById(UserId user) {
    const PgResult r = withConnection([&](PgConnection& c) {
        return c.run("SELECT id, user_name, display_name, country, password_hash FROM accounts WHERE id = $1",
                     {user});
    });
    if (r.rows() == 0) return std::nullopt;
    return Account{r.integer(0, 0), r.text(0, 1), r.text(0, 2), r.optionalText(0, 3), r.text(0, 4)};
}

void PgStorage::setCountry(UserId user, const std::optional<std::string>& country) {
    withConnection([&](PgConnection& c) {
        c.run("UPDATE accounts SET country = $1 WHERE id = $2", {country, user});
    });
}

void PgStorage::setPasswordHash(UserId user, std::string_view passwordHash) {
    withConnection([&](PgConnection& c) {
        c.run("UPDATE accounts SET password_hash = $1 WHERE id = $2", {passwordHash, user});
    });
}

void PgStorage::createSession(std::string_view tokenHash, UserId user, UnixSeconds expiresAt) {
    withConnection([&](PgConnection& c) {
        c.run("INSERT INTO sessions(token_hash, user_id, expires_at) VALUES ($1, $2, $3)",
              {PgParam::bytes(tokenHash), user, expiresAt});
    });
}

std::optional<UserId> PgStorage::useSession(std::string_view tokenHash, UnixSeconds now,
                                            UnixSeconds newExpiry) {
    return withConnection([&](PgConnection& c) { return useSessionOn(c, tokenHash, now, newExpiry); });
}

std::optional<UserId> PgStorage::useSessionOn(PgConnection& c, std::string_view tokenHash, UnixSeconds now,
                                              UnixSeconds newExpiry) {
    const PgResult r =
        c.run("SELECT user_id, expires_at FROM sessions WHERE token_hash = $1", {PgParam::bytes(tokenHash)});
    if (r.rows() == 0) return std::nullopt;
    const UserId user = r.integer(0, 0);
    const UnixSeconds expiresAt = r.integer(0, 1);
    if (expiresAt <= now) {
        c.run("DELETE FROM sessions WHERE token_hash = $1", {PgParam::bytes(tokenHash)});
        return std::nullopt;
    }
    // Sliding expiry; skip the write while the stored expiry is within a minute of the new one. Another
    // process may slide it at the same time: the later expiry wins.
    if (newExpiry - expiresAt > 60)
        c.run("UPDATE sessions SET expires_at = GREATEST(expires_at, $1) WHERE token_hash = $2",
              {newExpiry, PgParam::bytes(tokenHash)});
    return user;
}

std::int64_t PgStorage::deleteExpiredSessions(UnixSeconds now) {
    return withConnection([&](PgConnection& c) {
        return c.run("DELETE FROM sessions WHERE expires_at <= $1", {now}).changed();
    });
}

void PgStorage::deleteSession(std::string_view tokenHash) {
    withConnection([&](PgConnection& c) {
        c.run("DELETE FROM sessions WHERE token_hash = $1", {PgParam::bytes(tokenHash)});
    });
}

void PgStorage::keepNewestSessions(UserId user, int keep, std::string_view newestTokenHash) {
    withConnection([&](PgConnection& c) {
        c.run("DELETE FROM sessions WHERE user_id = $1 AND token_hash <> $3 AND token_hash NOT IN (SELECT "
              "token_hash FROM sessions WHERE user_id = $1 AND token_hash <> $3 ORDER BY expires_at DESC "
              "LIMIT $2 - 1)",
              {user, keep, PgParam::bytes(newestTokenHash)});
    });
}

void PgStorage::deleteOtherSessions(UserId user, std::string_view keepTokenHash) {
    withConnection([&](PgConnection& c) {
        c.run("DELETE FROM sessions WHERE user_id = $1 AND token_hash <> $2",
              {user, PgParam::bytes(keepTokenHash)});
    });
}

bool PgStorage::submitScore(Board which, UserId user, std::int32_t score, UnixSeconds now) {
    const std::int64_t board = boardColumn(which);
    try {
        return submitOnce(board, user, score, now);
    } catch (const PgError& error) {
        if (error.sqlState() != kSequenceExhausted) throw;
    }
    renumberEntries();
    return submitOnce(board, user, score, now);
}

void PgStorage::renumberEntries() {
    atomically([&](PgConnection& c) {
        // Submissions of every server wait here; readers go on with the numbers before.
        c.exec("LOCK TABLE scores, rank_counts IN EXCLUSIVE MODE");
        const PgResult left = c.run("SELECT last_value FROM score_sequence");
        if (left.integer(0, 0) < static_cast<std::int64_t>(rank::kMaxSequence))
            return; // another server renumbered meanwhile
        // Every entry of every board keeps its place: the sequence numbers in use, in their order, become
        // 1..n. The keys first turn negative, so that no new key meets an old one in the unique index.
        c.exec("UPDATE scores SET rank_key = -1 - rank_key");
        c.exec("WITH ordered AS (SELECT board, user_id, row_number() OVER (ORDER BY ((-1 - rank_key) & "
               "4294967295) DESC) AS n FROM scores) UPDATE scores s SET rank_key = (s.score::bigint << 32) | "
               "(4294967295 - o.n) FROM ordered o WHERE o.board = s.board AND o.user_id = s.user_id");
        c.exec("DELETE FROM rank_counts");
        c.exec("INSERT INTO rank_counts(board, level, node, count) SELECT board, l, rank_key >> (" +
               std::to_string(rank::kDigitBits) + " * l), count(*) FROM scores, generate_series(1, " +
               std::to_string(rank::kLevels) + ") AS l GROUP BY 1, 2, 3");
        c.run(
            "SELECT setval('score_sequence', GREATEST(n, 1), n > 0) FROM (SELECT count(*) AS n FROM scores) "
            "AS entries");
    });
}

bool PgStorage::submitOnce(std::int64_t board, UserId user, std::int32_t score, UnixSeconds now) {
    if (score < 0) throw StorageError("negative score submitted to storage");
    bool improved = false;
    atomically([&](PgConnection& c) {
        improved = false;
        // The player's row stays locked to the end, so two submissions of one player take turns.
        const PgResult current = c.run(
            "SELECT score, rank_key FROM scores WHERE board = $1 AND user_id = $2 FOR UPDATE", {board, user});
        std::optional<std::int64_t> oldKey;
        if (current.rows() > 0) {
            if (score <= current.integer(0, 0)) return;
            oldKey = current.integer(0, 1);
        }
        // The key takes the next "new best" number; the sequence refuses to pass 2^32 - 1.
        // makeKey(score, n) is the key with sequence bits all ones, minus n.
        const std::string key = "$5 - nextval('score_sequence')";
        const std::int64_t keyBase = rank::makeKey(score, 0);
        const PgResult written =
            oldKey
                ? c.run("UPDATE scores SET score = $3, rank_key = " + key +
                            ", reached_at = $4 WHERE board = $1 AND user_id = $2 RETURNING rank_key",
                        {board, user, std::int64_t{score}, now, keyBase})
                : c.run(
                      "INSERT INTO scores(board, user_id, score, rank_key, reached_at) VALUES ($1, $2, $3, " +
                          key + ", $4) ON CONFLICT (board, user_id) DO NOTHING RETURNING rank_key",
                      {board, user, std::int64_t{score}, now, keyBase});
        if (written.rows() == 0) throw RunAgain{};
        const std::int64_t newKey = written.integer(0, 0);

        // Counter moves in (level, node) order: concurrent submissions lock the shared rows in the same
        // order and cannot deadlock each other.
        std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> moves;
        for (int level = 1; level <= rank::kLevels; ++level) {
            const std::int64_t newNode = rank::nodeAt(newKey, level);
            if (oldKey) {
                const std::int64_t oldNode = rank::nodeAt(*oldKey, level);
                if (oldNode == newNode) continue;
                moves.emplace_back(level, oldNode, -1);
            }
            moves.emplace_back(level, newNode, +1);
        }
        std::sort(moves.begin(), moves.end());
        std::vector<std::int64_t> levels, nodes, deltas;
        for (const auto& [level, node, delta] : moves) {
            levels.push_back(level);
            nodes.push_back(node);
            deltas.push_back(delta);
        }
        c.run("INSERT INTO rank_counts(board, level, node, count) "
              "SELECT $1, l, n, d FROM unnest($2::smallint[], $3::bigint[], $4::bigint[]) AS m(l, n, d) "
              "ORDER BY l, n ON CONFLICT (board, level, node) DO UPDATE SET count = rank_counts.count + "
              "excluded.count",
              {board, arrayText(levels), arrayText(nodes), arrayText(deltas)});
        improved = true;
    });
    return improved;
}

std::optional<LeaderboardEntry> PgStorage::entryOf(Board which, UserId user) {
    const std::int64_t board = boardColumn(which);
    const PgResult r = withConnection([&](PgConnection& c) { return c.run(entrySql_, {board, user}); });
    if (r.rows() == 0) return std::nullopt;
    const std::int64_t key = r.integer(0, 0);
    return LeaderboardEntry{user, 1 + r.integer(0, 3), r.optionalText(0, 2), r.text(0, 1),
                            rank::scoreOf(key)};
}

std::vector<LeaderboardEntry> PgStorage::topEntries(Board which, int count) {
    const std::int64_t board = boardColumn(which);
    const PgResult r = withConnection([&](PgConnection& c) {
        return c.run("SELECT s.user_id, s.rank_key, a.display_name, a.country FROM scores s JOIN accounts a "
                     "ON a.id = s.user_id "
                     "WHERE s.board = $1 ORDER BY s.rank_key DESC LIMIT $2",
                     {board, count});
    });
    std::vector<LeaderboardEntry> rows;
    for (int i = 0; i < r.rows(); ++i)
        rows.push_back(LeaderboardEntry{r.integer(i, 0), i + 1, r.optionalText(i, 3), r.text(i, 2),
                                        rank::scoreOf(r.integer(i, 1))});
    return rows;
}

std::optional<KeyedEntry> PgStorage::keyedEntryOf(int board, UserId user) {
    const PgResult r = withConnection([&](PgConnection& c) {
        return c.run(
            "SELECT s.rank_key, a.display_name, a.country FROM scores s JOIN accounts a ON a.id = s.user_id "
            "WHERE s.board = $1 AND s.user_id = $2",
            {board, user});
    });
    if (r.rows() == 0) return std::nullopt;
    return KeyedEntry{user, r.integer(0, 0), r.text(0, 1), r.optionalText(0, 2)};
}

std::vector<KeyedEntry> PgStorage::keyedEntriesBelow(int board, std::int64_t belowKey, int limit) {
    const PgResult r = withConnection([&](PgConnection& c) {
        // The page size is written into the statement, so that its plan is the backward walk of the key
        // index with a bounded join, not one made for an unknown number of rows.
        return c.run(
            "SELECT s.user_id, s.rank_key, a.display_name, a.country FROM scores s JOIN accounts a "
            "ON a.id = s.user_id WHERE s.board = $1 AND s.rank_key < $2 ORDER BY s.rank_key DESC LIMIT " +
                std::to_string(limit),
            {board, belowKey});
    });
    std::vector<KeyedEntry> rows;
    rows.reserve(static_cast<std::size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i)
        rows.push_back(KeyedEntry{r.integer(i, 0), r.integer(i, 1), r.text(i, 2), r.optionalText(i, 3)});
    return rows;
}

BoardSummary PgStorage::boardSummary(int board) {
    const PgResult r = withConnection([&](PgConnection& c) {
        return c.run("SELECT count(*), COALESCE(sum(score), 0)::bigint FROM scores WHERE board = $1",
                     {board});
    });
    return BoardSummary{r.integer(0, 0), r.integer(0, 1)};
}

std::optional<FailureRecord> PgStorage::failuresOf(std::string_view scope, std::string_view key) {
    const PgResult r = withConnection([&](PgConnection& c) {
        return c.run("SELECT failures, last_failure FROM sign_in_failures WHERE scope = $1 AND key = $2",
                     {scope, key});
    });
    if (r.rows() == 0) return std::nullopt;
    return FailureRecord{static_cast<int>(r.integer(0, 0)), r.integer(0, 1)};
}

void PgStorage::recordFailure(std::string_view scope, std::string_view key, UnixSeconds now,
                              UnixSeconds forgetAfter) {
    withConnection([&](PgConnection& c) {
        // One statement: failures of several servers at once all count.
        c.run("INSERT INTO sign_in_failures(scope, key, failures, last_failure) VALUES ($1, $2, 1, $3) "
              "ON CONFLICT (scope, key) DO UPDATE SET failures = CASE WHEN $3 - "
              "sign_in_failures.last_failure > $4 "
              "THEN 1 ELSE sign_in_failures.failures + 1 END, last_failure = $3",
              {scope, key, now, forgetAfter});
        c.run("DELETE FROM sign_in_failures WHERE scope = $1 AND last_failure < $2",
              {scope, now - forgetAfter});
    });
}

void PgStorage::forgetFailures(std::string_view scope, std::string_view key) {
    withConnection([&](PgConnection& c) {
        c.run("DELETE FROM sign_in_failures WHERE scope = $1 AND key = $2", {scope, key});
    });
}

std::int64_t PgStorage::addToRate(std::string_view scope, std::string_view key, UnixSeconds windowStart,
                                  std::int64_t amount, UnixSeconds forgetBefore) {
    return withConnection([&](PgConnection& c) {
        // One statement: counts of several servers at once all add up.
        const PgResult r =
            c.run("INSERT INTO rate_counts(scope, key, window_start, count) VALUES ($1, $2, $3, "
                  "$4) ON CONFLICT (scope, key, window_start) DO UPDATE SET count = "
                  "rate_counts.count + excluded.count RETURNING count",
                  {scope, key, windowStart, amount});
        c.run("DELETE FROM rate_counts WHERE scope = $1 AND window_start < $2", {scope, forgetBefore});
        return r.integer(0, 0);
    });
}

std::int64_t PgStorage::rateOf(std::string_view scope, std::string_view key, UnixSeconds windowStart) {
    const PgResult r = withConnection([&](PgConnection& c) {
        return c.run("SELECT count FROM rate_counts WHERE scope = $1 AND key = $2 AND window_start = $3",
                     {scope, key, windowStart});
    });
    return r.rows() == 0 ? 0 : r.integer(0, 0);
}

void PgStorage::trimHits(std::int64_t keepRows, UnixSeconds keepSince) {
    withConnection([&](PgConnection& c) {
        c.run("DELETE FROM analytics_hits WHERE id <= (SELECT max(id) FROM analytics_hits) - $1", {keepRows});
        c.run("DELETE FROM analytics_hits WHERE id IN (SELECT id FROM analytics_hits ORDER BY id LIMIT 1000) "
              "AND received_at < $1",
              {keepSince});
    });
}

std::int64_t PgStorage::hitCount() {
    const PgResult r =
        withConnection([&](PgConnection& c) { return c.run("SELECT count(*) FROM analytics_hits"); });
    return r.integer(0, 0);
}

void PgStorage::addHits(const std::vector<std::string>& hits, UnixSeconds receivedAt) {
    atomically([&](PgConnection& c) {
        for (const std::string& hit : hits)
            c.run("INSERT INTO analytics_hits(received_at, hit) VALUES ($1, $2)", {receivedAt, hit});
    });
}

} // namespace kd::backend::postgres
