// SQLite store: accounts, sessions, the leaderboard with its rank counters, analytics hits.
#include "backend/sqlite/SqliteStorage.h"

#include "backend/rank/RankKey.h"
#include "backend/sqlite/SqliteSchema.h"

#include <sqlite3.h>

#include <algorithm>

namespace kd::backend::sqlite {

namespace {

// The boards of the leaderboard (see the schema).
constexpr std::int64_t kAllScores = 0;
constexpr std::int64_t kVerifiedScores = 1;
// The parameter of countAboveSql that names the board.
constexpr int kBoardParameter = 2 * rank::kLevels + 3;

// Entries with a larger key: parameters 1, 2 bound the level-0 range (keys), 2l+1, 2l+2 that of level l;
// parameter kBoardParameter is the board.
std::string countAboveSql() {
    const std::string board = "board = ?" + std::to_string(kBoardParameter);
    std::string sql =
        "SELECT (SELECT COUNT(*) FROM scores WHERE " + board + " AND rank_key BETWEEN ?1 AND ?2)";
    for (int level = 1; level <= rank::kLevels; ++level) {
        const std::string l = std::to_string(level);
        sql += " + (SELECT COALESCE(SUM(count), 0) FROM rank_counts WHERE " + board + " AND level = " + l +
               " AND node BETWEEN ?" + std::to_string(2 * level + 1) + " AND ?" +
               std::to_string(2 * level + 2) + ")";
    }
    return sql;
}

} // namespace

struct SqliteStorage::Statements {
    explicit Statements(Connection& c)
        : insertAccount(c,
                        "INSERT INTO accounts(user_name, display_name, country, password_hash, created_at) "
                        "VALUES (?, ?, ?, ?, ?)"),
          selectAccount(c, "SELECT id, user_name, display_name, country, password_hash FROM accounts "
                           "WHERE user_name = ?"),
          updateCountry(c, "UPDATE accounts SET country = ? WHERE id = ?"),
          updatePasswordHash(c, "UPDATE accounts SET password_hash = ? WHERE id = ?"),
          insertSession(c, "INSERT INTO sessions(token_hash, user_id, expires_at) VALUES (?, ?, ?)"),
          selectSession(c, "SELECT user_id, expires_at FROM sessions WHERE token_hash = ?"),
          extendSession(c, "UPDATE sessions SET expires_at = ? WHERE token_hash = ?"),
          deleteSession(c, "DELETE FROM sessions WHERE token_hash = ?"),
          deleteExpired(c, "DELETE FROM sessions WHERE expires_at <= ?"),
          selectScore(c, "SELECT score, rank_key FROM scores WHERE board = ? AND user_id = ?"),
          nextSequence(c,
                       "UPDATE counters SET value = value + 1 WHERE name = 'score_sequence' RETURNING value"),
          upsertScore(
              c, "INSERT INTO scores(board, user_id, score, rank_key, reached_at) VALUES (?, ?, ?, ?, ?) "
                 "ON CONFLICT(board, user_id) DO UPDATE SET score = excluded.score, "
                 "rank_key = excluded.rank_key, reached_at = excluded.reached_at"),
          addCount(c, "INSERT INTO rank_counts(board, level, node, count) VALUES (?, ?, ?, ?) "
                      "ON CONFLICT(board, level, node) DO UPDATE SET count = count + excluded.count"),
          dropEmptyCount(c,
                         "DELETE FROM rank_counts WHERE board = ? AND level = ? AND node = ? AND count = 0"),
          countAbove(c, countAboveSql()),
          selectEntry(c, "SELECT s.rank_key, a.display_name, a.country FROM scores s "
                         "JOIN accounts a ON a.id = s.user_id WHERE s.board = ? AND s.user_id = ?"),
          selectTop(c,
                    "SELECT s.user_id, s.rank_key, a.display_name, a.country FROM scores s "
                    "JOIN accounts a ON a.id = s.user_id WHERE s.board = ? ORDER BY s.rank_key DESC LIMIT ?"),
          insertHit(c, "INSERT INTO analytics_hits(received_at, hit) VALUES (?, ?)"),
          selectFailures(c,
                         "SELECT failures, last_failure FROM sign_in_failures WHERE scope = ? AND key = ?"),
          addFailure(
              c, "INSERT INTO sign_in_failures(scope, key, failures, last_failure) VALUES (?1, ?2, 1, ?3) "
                 "ON CONFLICT(scope, key) DO UPDATE SET failures = CASE WHEN ?3 - last_failure > ?4 "
                 "THEN 1 ELSE failures + 1 END, last_failure = ?3"),
          pruneFailures(c, "DELETE FROM sign_in_failures WHERE scope = ? AND last_failure < ?"),
          deleteFailures(c, "DELETE FROM sign_in_failures WHERE scope = ? AND key = ?") {
        insertAccount.tolerateUniqueViolation();
    }

    Statement insertAccount, selectAccount, updateCountry, updatePasswordHash;
    Statement insertSession, selectSession, extendSession, deleteSession, deleteExpired;
    Statement selectScore, nextSequence, upsertScore, addCount, dropEmptyCount, countAbove;
    Statement selectEntry, selectTop, insertHit;
    Statement selectFailures, addFailure, pruneFailures, deleteFailures;
};

SqliteStorage::SqliteStorage(const std::string& path, const SqliteSettings& settings) : connection_(path) {
    if (settings.cacheKiB < 1) throw StorageError("SQLite page cache bound must be at least 1 KiB");
    if (settings.mmapBytes < 0) throw StorageError("SQLite memory map size must not be negative");
    connection_.exec("PRAGMA busy_timeout = 5000");
    if (settings.checkOnOpen) {
        std::string verdict = connection_.queryText("PRAGMA quick_check(1)");
        std::replace(verdict.begin(), verdict.end(), '\n', ' ');
        if (verdict != "ok")
            throw SqliteError("database '" + path + "' is damaged: " + verdict, SQLITE_CORRUPT);
    }
    const std::string mode = connection_.queryText("PRAGMA journal_mode = WAL");
    if (mode != "wal" && !(path == ":memory:" && mode == "memory"))
        throw StorageError("database '" + path + "' cannot use WAL mode (journal mode is " + mode + ")");
    connection_.exec("PRAGMA synchronous = NORMAL");
    // Reads through a memory map and a bounded page cache (by default 32 MiB: a rank touches a few dozen
    // pages of a large file).
    connection_.exec("PRAGMA mmap_size = " + std::to_string(settings.mmapBytes));
    connection_.exec("PRAGMA cache_size = -" + std::to_string(settings.cacheKiB));
    connection_.exec("PRAGMA foreign_keys = ON");
    migrate(connection_);
    sql_ = std::make_unique<Statements>(connection_);
}

SqliteStorage::~SqliteStorage() = default;

std::int64_t SqliteStorage::cacheBytesUsed() const {
    int current = 0, highest = 0;
    if (sqlite3_db_status(connection_.handle(), SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0) !=
        SQLITE_OK)
        connection_.fail("cannot read the page cache size");
    return current;
}

void SqliteStorage::transaction(const std::function<void()>& work) {
    runTransaction(work, true);
}

void SqliteStorage::runTransaction(const std::function<void()>& work, bool writes) {
    // An outermost writer takes the write lock at once; inner levels are savepoints.
    const bool outermost = transactionDepth_ == 0;
    connection_.exec(!outermost ? "SAVEPOINT nested" : writes ? "BEGIN IMMEDIATE" : "BEGIN");
    ++transactionDepth_;
    try {
        work();
    } catch (...) {
        --transactionDepth_;
        connection_.exec(outermost ? "ROLLBACK" : "ROLLBACK TO nested; RELEASE nested");
        throw;
    }
    --transactionDepth_;
    connection_.exec(outermost ? "COMMIT" : "RELEASE nested");
}

std::optional<UserId> SqliteStorage::createAccount(const NewAccount& account) {
    Statement& s = sql_->insertAccount.reset();
    s.bind(1, std::string_view(account.userName))
        .bind(2, std::string_view(account.displayName))
        .bind(3, account.country)
        .bind(4, std::string_view(account.passwordHash))
        .bind(5, account.createdAt);
    s.run();
    if (s.hitUniqueConstraint()) return std::nullopt;
    return connection_.lastInsertRowId();
}

std::optional<Account> SqliteStorage::findAccount(std::string_view userName) {
    Statement& s = sql_->selectAccount.reset();
    s.bind(1, userName);
    if (!s.step()) return std::nullopt;
    Account account{s.columnInt(0), s.columnText(1), s.columnText(2), s.columnOptionalText(3),
                    s.columnText(4)};
    s.reset();
    return account;
}

void SqliteStorage::setCountry(UserId user, const std::optional<std::string>& country) {
    sql_->updateCountry.reset().bind(1, country).bind(2, user).run();
}

void SqliteStorage::setPasswordHash(UserId user, std::string_view passwordHash) {
    sql_->updatePasswordHash.reset().bind(1, passwordHash).bind(2, user).run();
}

void SqliteStorage::createSession(std::string_view tokenHash, UserId user, UnixSeconds expiresAt) {
    sql_->insertSession.reset().bindBlob(1, tokenHash).bind(2, user).bind(3, expiresAt).run();
}

std::optional<UserId> SqliteStorage::useSession(std::string_view tokenHash, UnixSeconds now,
                                                UnixSeconds newExpiry) {
    Statement& s = sql_->selectSession.reset();
    s.bindBlob(1, tokenHash);
    if (!s.step()) return std::nullopt;
    const UserId user = s.columnInt(0);
    const UnixSeconds expiresAt = s.columnInt(1);
    s.reset();
    if (expiresAt <= now) {
        sql_->deleteSession.reset().bindBlob(1, tokenHash).run();
        return std::nullopt;
    }
    // Sliding expiry; skip the write while the stored expiry is within a minute of the new one.
    if (newExpiry - expiresAt > 60)
        sql_->extendSession.reset().bind(1, newExpiry).bindBlob(2, tokenHash).run();
    return user;
}

std::int64_t SqliteStorage::deleteExpiredSessions(UnixSeconds now) {
    sql_->deleteExpired.reset().bind(1, now).run();
    return connection_.changes();
}

void SqliteStorage::moveCounters(std::int64_t board, std::optional<std::int64_t> oldKey,
                                 std::int64_t newKey) {
    auto add = [this, board](int level, std::int64_t node, std::int64_t delta) {
        sql_->addCount.reset().bind(1, board).bind(2, level).bind(3, node).bind(4, delta).run();
        if (delta < 0) sql_->dropEmptyCount.reset().bind(1, board).bind(2, level).bind(3, node).run();
    };
    for (int level = 1; level <= rank::kLevels; ++level) {
        const std::int64_t newNode = rank::nodeAt(newKey, level);
        if (oldKey) {
            const std::int64_t oldNode = rank::nodeAt(*oldKey, level);
            if (oldNode == newNode) continue;
            add(level, oldNode, -1);
        }
        add(level, newNode, +1);
    }
}

bool SqliteStorage::submitScore(UserId user, std::int32_t score, UnixSeconds now) {
    return submitTo(kAllScores, user, score, now);
}

bool SqliteStorage::submitVerifiedScore(UserId user, std::int32_t score, UnixSeconds now) {
    return submitTo(kVerifiedScores, user, score, now);
}

bool SqliteStorage::submitTo(std::int64_t board, UserId user, std::int32_t score, UnixSeconds now) {
    if (score < 0) throw StorageError("negative score submitted to storage");
    bool improved = false;
    transaction([&] {
        std::optional<std::int64_t> oldKey;
        Statement& current = sql_->selectScore.reset();
        current.bind(1, board).bind(2, user);
        if (current.step()) {
            const bool better = score > current.columnInt(0);
            oldKey = current.columnInt(1);
            current.reset();
            if (!better) return;
        }
        current.reset();

        Statement& sequence = sql_->nextSequence.reset();
        if (!sequence.step()) throw StorageError("score sequence counter is missing");
        const std::int64_t next = sequence.columnInt(0);
        sequence.reset();
        if (next > static_cast<std::int64_t>(rank::kMaxSequence))
            throw StorageError("score sequence exhausted; the leaderboard cannot take more new bests");

        const std::int64_t key = rank::makeKey(score, static_cast<std::uint32_t>(next));
        sql_->upsertScore.reset()
            .bind(1, board)
            .bind(2, user)
            .bind(3, std::int64_t{score})
            .bind(4, key)
            .bind(5, now)
            .run();
        moveCounters(board, oldKey, key);
        improved = true;
    });
    return improved;
}

std::int64_t SqliteStorage::entriesAbove(std::int64_t board, std::int64_t key) {
    // One statement for all levels: level 0 counts entries, levels 1..7 sum counters. A level whose node
    // is the last child has no larger siblings; its range is bound empty (1..0).
    Statement& s = sql_->countAbove.reset();
    s.bind(kBoardParameter, board);
    for (int level = 0; level <= rank::kLevels; ++level) {
        const auto range = rank::largerSiblings(key, level);
        s.bind(2 * level + 1, range ? range->first : 1).bind(2 * level + 2, range ? range->last : 0);
    }
    if (!s.step()) throw StorageError("rank count gave no row");
    const std::int64_t above = s.columnInt(0);
    s.reset();
    return above;
}

std::optional<LeaderboardEntry> SqliteStorage::entryOf(UserId user) {
    return entryOn(kAllScores, user);
}

std::optional<LeaderboardEntry> SqliteStorage::verifiedEntryOf(UserId user) {
    return entryOn(kVerifiedScores, user);
}

std::optional<LeaderboardEntry> SqliteStorage::entryOn(std::int64_t board, UserId user) {
    std::optional<LeaderboardEntry> entry;
    // One read transaction, so the counters and the row come from the same snapshot.
    runTransaction(
        [&] {
            Statement& s = sql_->selectEntry.reset();
            s.bind(1, board).bind(2, user);
            if (!s.step()) return;
            const std::int64_t key = s.columnInt(0);
            entry = LeaderboardEntry{user, 0, s.columnOptionalText(2), s.columnText(1), rank::scoreOf(key)};
            s.reset();
            entry->rank = 1 + entriesAbove(board, key);
        },
        false);
    return entry;
}

std::vector<LeaderboardEntry> SqliteStorage::topEntries(int count) {
    return topOn(kAllScores, count);
}

std::vector<LeaderboardEntry> SqliteStorage::topVerifiedEntries(int count) {
    return topOn(kVerifiedScores, count);
}

std::vector<LeaderboardEntry> SqliteStorage::topOn(std::int64_t board, int count) {
    std::vector<LeaderboardEntry> rows;
    Statement& s = sql_->selectTop.reset();
    s.bind(1, board).bind(2, std::int64_t{count});
    while (s.step()) {
        rows.push_back(LeaderboardEntry{s.columnInt(0), static_cast<std::int64_t>(rows.size()) + 1,
                                        s.columnOptionalText(3), s.columnText(2),
                                        rank::scoreOf(s.columnInt(1))});
    }
    return rows;
}

void SqliteStorage::addHits(const std::vector<std::string>& hits, UnixSeconds receivedAt) {
    transaction([&] {
        for (const std::string& hit : hits)
            sql_->insertHit.reset().bind(1, receivedAt).bind(2, std::string_view(hit)).run();
    });
}

std::optional<FailureRecord> SqliteStorage::failuresOf(std::string_view scope, std::string_view key) {
    Statement& s = sql_->selectFailures.reset();
    s.bind(1, scope).bind(2, key);
    if (!s.step()) return std::nullopt;
    const FailureRecord record{static_cast<int>(s.columnInt(0)), s.columnInt(1)};
    s.reset();
    return record;
}

void SqliteStorage::recordFailure(std::string_view scope, std::string_view key, UnixSeconds now,
                                  UnixSeconds forgetAfter) {
    transaction([&] {
        sql_->addFailure.reset().bind(1, scope).bind(2, key).bind(3, now).bind(4, forgetAfter).run();
        sql_->pruneFailures.reset().bind(1, scope).bind(2, now - forgetAfter).run();
    });
}

void SqliteStorage::forgetFailures(std::string_view scope, std::string_view key) {
    sql_->deleteFailures.reset().bind(1, scope).bind(2, key).run();
}

} // namespace kd::backend::sqlite
