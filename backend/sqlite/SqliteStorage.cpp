// SQLite store: accounts, sessions, the leaderboard with its rank counters, analytics hits.
#include "backend/sqlite/SqliteStorage.h"

#include "backend/rank/RankKey.h"
#include "backend/sqlite/SqliteSchema.h"

#include <sqlite3.h>

namespace kd::backend::sqlite {

namespace {

// Parameters of countAboveSql: five per level l (0..kLevels) from 5l + 1: the range's first and last
// node, whether the parent's count is taken, the parent node, and the sign of the range's sum.
constexpr int kParametersPerLevel = 5;
// The parameter that names the board.
constexpr int kBoardParameter = kParametersPerLevel * (rank::kLevels + 1) + 1;

// Parameters are numbered explicitly so that the SQL and entriesAbove agree on them: level 2 owns
// ?11 to ?15, and parameter(2, 3) is "?13".
std::string parameter(int level, int which) {
    return "?" + std::to_string(kParametersPerLevel * level + which);
}

// Entries with a larger key, level by level as rank::countAboveAt chooses: a range sum, or the parent's
// count minus a range sum. Level 0 counts entries, levels 1..kLevels sum counters.
std::string countAboveSql() {
    // The board is one numbered parameter, used by all the subqueries and bound once.
    const std::string board = "board = ?" + std::to_string(kBoardParameter);
    std::string sql = "SELECT 0";
    for (int level = 0; level <= rank::kLevels; ++level) {
        const std::string range = " BETWEEN " + parameter(level, 1) + " AND " + parameter(level, 2) + ")";
        // The highest level has no counters above it, so it has no parent term and its parameters
        // 3 and 4 stay out of the SQL.
        if (level < rank::kLevels)
            sql += " + (CASE WHEN " + parameter(level, 3) +
                   " THEN (SELECT COALESCE(MAX(count), 0) FROM rank_counts WHERE " + board +
                   " AND level = " + std::to_string(level + 1) + " AND node = " + parameter(level, 4) +
                   ") ELSE 0 END)";
        // The sign parameter is 1 or -1. With a parent count of 10 and a range sum of 3, the level
        // adds 10 + -1 * 3 = 7; without the parent it adds just the 3. COALESCE keeps an empty
        // range at 0, as a single NULL would make the whole sum NULL.
        sql += " + " + parameter(level, 5) + " * ";
        sql += level == 0 ? "(SELECT COUNT(*) FROM scores WHERE " + board + " AND rank_key" + range
                          : "(SELECT COALESCE(SUM(count), 0) FROM rank_counts WHERE " + board +
                                " AND level = " + std::to_string(level) + " AND node" + range;
    }
    return sql;
}

} // namespace

// The reads, prepared once on the writer and on every reader connection.
struct SqliteStorage::ReadStatements {
    // The tables must already exist, because preparing a statement checks its names against the
    // schema. Each connection needs its own set, as a statement belongs to the connection that
    // prepared it.
    explicit ReadStatements(Connection& c)
        : selectAccount(c, "SELECT id, user_name, display_name, country, password_hash FROM accounts "
                           "WHERE user_name = ?"),
          selectSession(c, "SELECT user_id, expires_at FROM sessions WHERE token_hash = ?"),
          countAbove(c, countAboveSql()),
          selectEntry(c, "SELECT s.rank_key, a.display_name, a.country FROM scores s "
                         "JOIN accounts a ON a.id = s.user_id WHERE s.board = ? AND s.user_id = ?"),
          selectTop(c,
                    "SELECT s.user_id, s.rank_key, a.display_name, a.country FROM scores s "
                    "JOIN accounts a ON a.id = s.user_id WHERE s.board = ? ORDER BY s.rank_key DESC LIMIT ?"),
          selectFailures(c,
                         "SELECT failures, last_failure FROM sign_in_failures WHERE scope = ? AND key = ?"),
          selectAccountById(c, "SELECT id, user_name, display_name, country, password_hash FROM accounts "
                               "WHERE id = ?"),
          countHits(c, "SELECT COUNT(*) FROM analytics_hits"),
          selectRate(c, "SELECT count FROM rate_counts WHERE scope = ? AND key = ? AND window_start = ?") {}

    Statement selectAccount, selectSession, countAbove, selectEntry, selectTop, selectFailures;
    Statement selectAccountById, countHits, selectRate;
};

// A read-only connection with its statements.
struct SqliteStorage::Reader {
    // The statements are built by a member function that already uses `connection`, which works
    // because `connection` is declared, and so constructed, before `sql`.
    Reader(const std::string& path, const SqliteSettings& settings)
        : connection(path), sql(prepared(settings)) {}

    ReadStatements prepared(const SqliteSettings& settings) {
        connection.exec("PRAGMA busy_timeout = 5000");
        connection.exec("PRAGMA mmap_size = " + std::to_string(settings.mmapBytes));
        connection.exec("PRAGMA cache_size = -" + std::to_string(settings.cacheKiB));
        // Makes SQLite refuse writes on this connection, so changes can come only through the
        // writer.
        connection.exec("PRAGMA query_only = 1");
        // Returned as a temporary and built directly in `sql`; a Statement can be neither copied
        // nor moved.
        return ReadStatements(connection);
    }

    Connection connection;
    ReadStatements sql;
};

// Holds the writer for this thread; nests.
class SqliteStorage::WriteLock {
public:
    // The mutex is taken before the body runs, so the depth is changed only by the thread that
    // holds it. Only the outermost lock records the thread id, which withReader compares with its
    // own to notice that it runs inside a write.
    explicit WriteLock(SqliteStorage& storage) : storage_(storage), lock_(storage.writeMutex_) {
        if (storage_.writeDepth_++ == 0) storage_.writerThread_ = std::this_thread::get_id();
    }
    // The body runs before lock_ is released, so the id is cleared while the mutex is still held
    // and cannot wipe out the id of the next writer.
    ~WriteLock() {
        if (--storage_.writeDepth_ == 0) storage_.writerThread_ = std::thread::id();
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    SqliteStorage& storage_;
    std::lock_guard<std::recursive_mutex> lock_;
};

// The statements that change data, plus the reads that are part of a write. They exist once, on
// the writer's connection, and are used under a WriteLock, since a prepared statement carries its
// bindings and current row from call to call.
struct SqliteStorage::Statements {
    explicit Statements(Connection& c)
        : insertAccount(c,
                        "INSERT INTO accounts(user_name, display_name, country, password_hash, created_at) "
                        "VALUES (?, ?, ?, ?, ?)"),
          updateCountry(c, "UPDATE accounts SET country = ? WHERE id = ?"),
          updatePasswordHash(c, "UPDATE accounts SET password_hash = ? WHERE id = ?"),
          insertSession(c, "INSERT INTO sessions(token_hash, user_id, expires_at) VALUES (?, ?, ?)"),
          extendSession(c, "UPDATE sessions SET expires_at = MAX(expires_at, ?) WHERE token_hash = ?"),
          deleteSession(c, "DELETE FROM sessions WHERE token_hash = ?"),
          deleteExpired(c, "DELETE FROM sessions WHERE expires_at <= ?"),
          selectScore(c, "SELECT score, rank_key FROM scores WHERE board = ? AND user_id = ?"),
          nextSequence(c,
                       "UPDATE counters SET value = value + 1 WHERE name = 'score_sequence' RETURNING value"),
          upsertScore(
              c, "INSERT INTO scores(board, user_id, score, rank_key, reached_at) VALUES (?, ?, ?, ?, ?) "
                 "ON CONFLICT(board, user_id) DO UPDATE SET score = excluded.score, "
                 "rank_key = excluded.rank_key, reached_at = excluded.reached_at"),
          addCount(
              c,
              "INSERT INTO rank_counts(board, level, node, count) VALUES (?, ?, ?, ?) "
              "ON CONFLICT(board, level, node) DO UPDATE SET count = count + excluded.count RETURNING count"),
          dropEmptyCount(c,
                         "DELETE FROM rank_counts WHERE board = ? AND level = ? AND node = ? AND count = 0"),
          insertHit(c, "INSERT INTO analytics_hits(received_at, hit) VALUES (?, ?)"),
          addFailure(
              c, "INSERT INTO sign_in_failures(scope, key, failures, last_failure) VALUES (?1, ?2, 1, ?3) "
                 "ON CONFLICT(scope, key) DO UPDATE SET failures = CASE WHEN ?3 - last_failure > ?4 "
                 "THEN 1 ELSE failures + 1 END, last_failure = ?3"),
          pruneFailures(c, "DELETE FROM sign_in_failures WHERE scope = ? AND last_failure < ?"),
          deleteFailures(c, "DELETE FROM sign_in_failures WHERE scope = ? AND key = ?"),
          keepNewestSessions(
              c, "DELETE FROM sessions WHERE user_id = ?1 AND token_hash <> ?3 AND token_hash NOT IN "
                 "(SELECT token_hash FROM sessions WHERE user_id = ?1 AND token_hash <> ?3 "
                 "ORDER BY expires_at DESC LIMIT ?2 - 1)"),
          deleteOtherSessions(c, "DELETE FROM sessions WHERE user_id = ? AND token_hash <> ?"),
          trimHitsByCount(c,
                          "DELETE FROM analytics_hits WHERE id <= (SELECT MAX(id) FROM analytics_hits) - ?"),
          trimHitsByAge(c,
                        "DELETE FROM analytics_hits WHERE id IN (SELECT id FROM analytics_hits ORDER BY id "
                        "LIMIT 1000) AND received_at < ?"),
          addRate(c, "INSERT INTO rate_counts(scope, key, window_start, count) VALUES (?1, ?2, ?3, ?4) "
                     "ON CONFLICT(scope, key, window_start) DO UPDATE SET count = count + excluded.count "
                     "RETURNING count"),
          pruneRates(c, "DELETE FROM rate_counts WHERE scope = ? AND window_start < ?") {
        // Only this insert reports a duplicate as a result. On the others a unique or primary key
        // conflict that their SQL does not resolve is an exception.
        insertAccount.tolerateUniqueViolation();
    }

    Statement insertAccount, updateCountry, updatePasswordHash;
    Statement insertSession, extendSession, deleteSession, deleteExpired;
    Statement selectScore, nextSequence, upsertScore, addCount, dropEmptyCount;
    Statement insertHit;
    Statement addFailure, pruneFailures, deleteFailures;
    Statement keepNewestSessions, deleteOtherSessions;
    Statement trimHitsByCount, trimHitsByAge, addRate, pruneRates;
};

SqliteStorage::SqliteStorage(const std::string& path, const SqliteSettings& settings)
    : path_(path), settings_(settings), connection_(path) {
    if (settings.cacheKiB < 1) throw StorageError("SQLite page cache bound must be at least 1 KiB");
    if (settings.mmapBytes < 0) throw StorageError("SQLite memory map size must not be negative");
    if (settings.readers < 0) throw StorageError("SQLite reader count must not be negative");
    // Every connection to ":memory:" opens a database of its own: it has only the writer.
    if (path == ":memory:") settings_.readers = 0;
    // Set first, so that the steps below, which may need a lock held by another process, wait up
    // to 5 seconds instead of failing at once.
    connection_.exec("PRAGMA busy_timeout = 5000");
    const std::string mode = connection_.queryText("PRAGMA journal_mode = WAL");
    if (mode != "wal" && !(path == ":memory:" && mode == "memory"))
        throw StorageError("database '" + path + "' cannot use WAL mode (journal mode is " + mode + ")");
    connection_.exec("PRAGMA synchronous = NORMAL");
    // Reads through a memory map and a bounded page cache (by default 32 MiB: a rank touches a few dozen
    // pages of a large file).
    connection_.exec("PRAGMA mmap_size = " + std::to_string(settings.mmapBytes));
    // A negative cache_size is a bound in KiB; a positive one would count pages.
    connection_.exec("PRAGMA cache_size = -" + std::to_string(settings.cacheKiB));
    connection_.exec("PRAGMA foreign_keys = ON");
    // Has to come before the two sets of statements, which name tables and columns that the
    // migrations create.
    migrate(connection_);
    sql_ = std::make_unique<Statements>(connection_);
    writerReads_ = std::make_unique<ReadStatements>(connection_);
}

// Defined here, where Reader is a complete type, as destroying the idle readers' unique_ptrs
// requires.
SqliteStorage::~SqliteStorage() = default;

// Hands out an idle reader, or opens a new one while fewer than settings_.readers exist, or waits.
// With a bound of 4 and all 4 lent out, a fifth caller sleeps until giveBack or a failed read
// frees a place. The caller owns the reader and must either give it back or lower openReaders_.
std::unique_ptr<SqliteStorage::Reader> SqliteStorage::borrowReader() {
    std::unique_lock lock(readersMutex_);
    readerFreed_.wait(lock, [&] { return !idleReaders_.empty() || openReaders_ < settings_.readers; });
    if (!idleReaders_.empty()) {
        std::unique_ptr<Reader> reader = std::move(idleReaders_.back());
        idleReaders_.pop_back();
        return reader;
    }
    // The place is taken before the mutex is released, so threads that open files at the same
    // moment cannot exceed the bound, and the slow opening does not hold up the others.
    ++openReaders_;
    lock.unlock();
    try {
        return std::make_unique<Reader>(path_, settings_);
    } catch (...) {
        // The reserved place is returned and one waiter woken; otherwise each failed opening would
        // shrink the pool for good.
        lock.lock();
        --openReaders_;
        readerFreed_.notify_one();
        throw;
    }
}

void SqliteStorage::giveBack(std::unique_ptr<Reader> reader) {
    std::lock_guard lock(readersMutex_);
    idleReaders_.push_back(std::move(reader));
    readerFreed_.notify_one();
}

// Runs `read` with a connection and its prepared reads. A thread that holds the writer reads
// through the writer's connection, because a reader would not see its uncommitted changes. Without
// readers everyone takes that path, one thread at a time. `read` must return values of its own,
// since the connection may serve another thread as soon as this returns.
template <typename Read> auto SqliteStorage::withReader(Read&& read) {
    if (settings_.readers == 0 || writerThread_.load() == std::this_thread::get_id()) {
        WriteLock lock(*this);
        return read(connection_, *writerReads_);
    }
    std::unique_ptr<Reader> reader = borrowReader();
    try {
        auto result = read(reader->connection, reader->sql);
        giveBack(std::move(reader));
        return result;
    } catch (...) {
        // A connection that failed mid-read may hold an open read transaction: close it, open anew later.
        std::lock_guard lock(readersMutex_);
        --openReaders_;
        readerFreed_.notify_one();
        throw;
    }
}

// Measures the writer's connection alone; the page caches of the readers are not included.
std::int64_t SqliteStorage::cacheBytesUsed() const {
    int current = 0, highest = 0;
    if (sqlite3_db_status(connection_.handle(), SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0) !=
        SQLITE_OK)
        connection_.fail("cannot read the page cache size");
    return current;
}

// Holds the writer for the whole of `work`, so storage methods called inside it join the
// transaction: their locks nest, and their reads see what has been written so far. An exception
// from `work` undoes its changes and is passed on.
void SqliteStorage::transaction(const std::function<void()>& work) {
    WriteLock lock(*this);
    runTransaction(work, true);
}

// The caller must hold the WriteLock, which also guards transactionDepth_. `writes` matters only
// at the outermost level; a nested call is a savepoint either way.
void SqliteStorage::runTransaction(const std::function<void()>& work, bool writes) {
    // An outermost writer takes the database's write lock at once; inner levels are savepoints.
    const bool outermost = transactionDepth_ == 0;
    // Nested savepoints may share one name, because SQLite resolves it to the innermost. BEGIN
    // IMMEDIATE waits for the write lock at the start, whereas a plain BEGIN that read first could
    // fail later when it tried to write.
    connection_.exec(!outermost ? "SAVEPOINT nested" : writes ? "BEGIN IMMEDIATE" : "BEGIN");
    ++transactionDepth_;
    try {
        work();
    } catch (...) {
        --transactionDepth_;
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so it has to be released
        // as well. The outer transaction stays usable if its caller handles the exception.
        connection_.exec(outermost ? "ROLLBACK" : "ROLLBACK TO nested; RELEASE nested");
        throw;
    }
    --transactionDepth_;
    connection_.exec(outermost ? "COMMIT" : "RELEASE nested");
}

// A taken user name gives nothing. Uniqueness is left to the insert itself, so two simultaneous
// registrations of one name cannot both succeed, as they might with a lookup beforehand.
std::optional<UserId> SqliteStorage::createAccount(const NewAccount& account) {
    WriteLock lock(*this);
    Statement& s = sql_->insertAccount.reset();
    s.bind(1, std::string_view(account.userName))
        .bind(2, std::string_view(account.displayName))
        .bind(3, account.country)
        .bind(4, std::string_view(account.passwordHash))
        .bind(5, account.createdAt);
    s.run();
    if (s.hitUniqueConstraint()) return std::nullopt;
    // accounts.id is the table's row id. The lock is still held, so no other thread's insert can
    // have replaced the value.
    return connection_.lastInsertRowId();
}

std::optional<Account> SqliteStorage::findAccount(std::string_view userName) {
    return withReader([&](Connection&, ReadStatements& sql) -> std::optional<Account> {
        Statement& s = sql.selectAccount.reset();
        s.bind(1, userName);
        if (!s.step()) return std::nullopt;
        // Columns are copied out before the reset, which ends the row. Resetting here also ends
        // the statement's read, so an idle connection does not hold on to an old snapshot.
        Account account{s.columnInt(0), s.columnText(1), s.columnText(2), s.columnOptionalText(3),
                        s.columnText(4)};
        s.reset();
        return account;
    });
}

std::optional<Account> SqliteStorage::findAccountById(UserId user) {
    return withReader([&](Connection&, ReadStatements& sql) -> std::optional<Account> {
        Statement& s = sql.selectAccountById.reset();
        s.bind(1, user);
        if (!s.step()) return std::nullopt;
        Account account{s.columnInt(0), s.columnText(1), s.columnText(2), s.columnOptionalText(3),
                        s.columnText(4)};
        s.reset();
        return account;
    });
}

// An absent country is stored as NULL. An unknown user matches no row, and that is not reported.
void SqliteStorage::setCountry(UserId user, const std::optional<std::string>& country) {
    WriteLock lock(*this);
    sql_->updateCountry.reset().bind(1, country).bind(2, user).run();
}

void SqliteStorage::setPasswordHash(UserId user, std::string_view passwordHash) {
    WriteLock lock(*this);
    sql_->updatePasswordHash.reset().bind(1, passwordHash).bind(2, user).run();
}

// A token hash that already exists, or a user without an account, makes the insert throw:
// duplicates are not tolerated here, and foreign keys are enforced on this connection.
void SqliteStorage::createSession(std::string_view tokenHash, UserId user, UnixSeconds expiresAt) {
    WriteLock lock(*this);
    sql_->insertSession.reset().bindBlob(1, tokenHash).bind(2, user).bind(3, expiresAt).run();
}

// Looks the session up on a reader and takes the writer only when something has to change, so most
// requests of a busy session need no write lock. An unknown or expired token gives nothing.
std::optional<UserId> SqliteStorage::useSession(std::string_view tokenHash, UnixSeconds now,
                                                UnixSeconds newExpiry) {
    const auto found =
        withReader([&](Connection&, ReadStatements& sql) -> std::optional<std::pair<UserId, UnixSeconds>> {
            Statement& s = sql.selectSession.reset();
            s.bindBlob(1, tokenHash);
            if (!s.step()) return std::nullopt;
            const std::pair<UserId, UnixSeconds> session{s.columnInt(0), s.columnInt(1)};
            s.reset();
            return session;
        });
    if (!found) return std::nullopt;
    const auto [user, expiresAt] = *found;
    // A session is over in the very second of its expiry, the same bound that
    // deleteExpiredSessions uses. The row is removed on the way.
    if (expiresAt <= now) {
        WriteLock lock(*this);
        sql_->deleteSession.reset().bindBlob(1, tokenHash).run();
        return std::nullopt;
    }
    // Sliding expiry; skip the write while the stored expiry is within a minute of the new one. Another
    // thread may slide it at the same time: the later expiry wins.
    if (newExpiry - expiresAt > 60) {
        WriteLock lock(*this);
        sql_->extendSession.reset().bind(1, newExpiry).bindBlob(2, tokenHash).run();
    }
    return user;
}

std::int64_t SqliteStorage::deleteExpiredSessions(UnixSeconds now) {
    WriteLock lock(*this);
    sql_->deleteExpired.reset().bind(1, now).run();
    // Read under the same lock as the delete, before another write can replace the count.
    return connection_.changes();
}

void SqliteStorage::deleteSession(std::string_view tokenHash) {
    WriteLock lock(*this);
    sql_->deleteSession.reset().bindBlob(1, tokenHash).run();
}

// The session of `newestTokenHash` is never deleted, even when others expire later, and it takes
// one of the `keep` places: with keep = 5 the four others with the latest expiry stay. `keep` must
// be at least 1, because at 0 the LIMIT becomes -1, which SQLite reads as no limit, and nothing
// would go.
void SqliteStorage::keepNewestSessions(UserId user, int keep, std::string_view newestTokenHash) {
    WriteLock lock(*this);
    sql_->keepNewestSessions.reset()
        .bind(1, user)
        .bind(2, std::int64_t{keep})
        .bindBlob(3, newestTokenHash)
        .run();
}

void SqliteStorage::deleteOtherSessions(UserId user, std::string_view keepTokenHash) {
    WriteLock lock(*this);
    sql_->deleteOtherSessions.reset().bind(1, user).bindBlob(2, keepTokenHash).run();
}

// Takes the player's old key out of the counters and puts the new one in, one node per level.
// Without an old key, for a first score, it only adds. It must run in the same transaction as the
// change to scores, or ranks would be computed from counters that disagree with the rows.
void SqliteStorage::moveCounters(std::int64_t board, std::optional<std::int64_t> oldKey,
                                 std::int64_t newKey) {
    auto add = [this, board](int level, std::int64_t node, std::int64_t delta) {
        Statement& s = sql_->addCount.reset();
        s.bind(1, board).bind(2, level).bind(3, node).bind(4, delta);
        // The upsert returns the node's new count as a row, so it is stepped rather than run.
        if (!s.step()) throw StorageError("rank counter update gave no row");
        const std::int64_t left = s.columnInt(0);
        s.reset();
        // An emptied node goes, so the sibling ranges that ranks read hold only live nodes.
        if (left == 0) sql_->dropEmptyCount.reset().bind(1, board).bind(2, level).bind(3, node).run();
    };
    for (int level = 1; level <= rank::kLevels; ++level) {
        const std::int64_t newNode = rank::nodeAt(newKey, level);
        if (oldKey) {
            const std::int64_t oldNode = rank::nodeAt(*oldKey, level);
            // Both keys lie under the same node here, so its count stays the same: -1 and +1 would
            // cancel out, at the price of two writes.
            if (oldNode == newNode) continue;
            add(level, oldNode, -1);
        }
        add(level, newNode, +1);
    }
}

// Keeps a player's best score per board and tells whether this one beat it. An equal score is not
// an improvement, so the player keeps the earlier key and its place among ties. Reading the old
// key, drawing a number, storing the row and moving the counters form one transaction: a failure
// at any point leaves all of them as they were.
bool SqliteStorage::submitScore(Board which, UserId user, std::int32_t score, UnixSeconds now) {
    const std::int64_t board = boardColumn(which);
    if (score < 0) throw StorageError("negative score submitted to storage");
    bool improved = false;
    transaction([&] {
        std::optional<std::int64_t> oldKey;
        Statement& current = sql_->selectScore.reset();
        current.bind(1, board).bind(2, user);
        if (current.step()) {
            // Compared, and the old key read, before the reset, after which the row's columns are
            // no longer available.
            const bool better = score > current.columnInt(0);
            oldKey = current.columnInt(1);
            current.reset();
            // Leaves only the lambda. The transaction commits without changes, and no sequence
            // number is used up.
            if (!better) return;
        }
        current.reset();

        // All boards draw from this one counter. The increment belongs to the transaction, so a
        // rollback gives the number back.
        Statement& sequence = sql_->nextSequence.reset();
        if (!sequence.step()) throw StorageError("score sequence counter is missing");
        std::int64_t next = sequence.columnInt(0);
        sequence.reset();
        if (next > static_cast<std::int64_t>(rank::kMaxSequence)) {
            renumberEntries();
            if (oldKey) { // the player's own key moved with the others
                Statement& again = sql_->selectScore.reset();
                again.bind(1, board).bind(2, user);
                if (!again.step()) throw StorageError("an entry went missing while renumbering");
                oldKey = again.columnInt(1);
                again.reset();
            }
            // Drawn again because renumbering set the counter to the number of entries: with 3
            // entries the next number is 4. A missing counter row gives 0, which the check below
            // refuses.
            next = sequence.reset().step() ? sequence.columnInt(0) : 0;
            sequence.reset();
            if (next < 1 || next > static_cast<std::int64_t>(rank::kMaxSequence))
                throw StorageError("score sequence exhausted; the leaderboard cannot take more new bests");
        }

        const std::int64_t key = rank::makeKey(score, static_cast<std::uint32_t>(next));
        sql_->upsertScore.reset()
            .bind(1, board)
            .bind(2, user)
            .bind(3, std::int64_t{score})
            .bind(4, key)
            .bind(5, now)
            .run();
        // oldKey has to be the key as it stands after any renumbering, since the counters were
        // rebuilt from those keys.
        moveCounters(board, oldKey, key);
        improved = true;
    });
    return improved;
}

// Runs inside submitScore's transaction. Sequences 10, 20 and 4000000000 become 1, 2 and 3,
// whatever their boards. A key holds the score above its low 32 bits and 4294967295 minus the
// sequence in them, so the largest low half belongs to the earliest entry; that is why the
// numbering sorts descending.
void SqliteStorage::renumberEntries() {
    // Every entry of every board keeps its place: the sequence numbers in use, in their order, become
    // 1..n. The keys first turn negative, so that no new key meets an old one in the unique index.
    connection_.exec("UPDATE scores SET rank_key = -1 - rank_key");
    // -1 - rank_key undoes the negation above, and the mask leaves the low half. Old keys are all
    // negative and new ones are not, so the rows can be rewritten one after another without a
    // clash.
    connection_.exec(
        "WITH ordered AS (SELECT board, user_id, ROW_NUMBER() OVER (ORDER BY ((-1 - rank_key) & 4294967295) "
        "DESC) AS n FROM scores) UPDATE scores SET rank_key = (score << 32) | (4294967295 - ordered.n) "
        "FROM ordered WHERE ordered.board = scores.board AND ordered.user_id = scores.user_id");
    // The counters are rebuilt from the new keys instead of being adjusted: each level groups the
    // entries by the key without its lowest kDigitBits * level bits, and nodes without entries get
    // no row.
    connection_.exec("DELETE FROM rank_counts");
    for (int level = 1; level <= rank::kLevels; ++level) {
        const std::string l = std::to_string(level);
        connection_.exec("INSERT INTO rank_counts(board, level, node, count) SELECT board, " + l +
                         ", rank_key >> " + std::to_string(rank::kDigitBits * level) +
                         " AS node, COUNT(*) FROM scores GROUP BY board, node");
    }
    // Counts the entries of all boards together, which equals the highest number just given out,
    // so the next draw is unused.
    connection_.exec(
        "UPDATE counters SET value = (SELECT COUNT(*) FROM scores) WHERE name = 'score_sequence'");
}

namespace {

// Binds, for each level, the choice that rank::countAboveAt makes, in the layout countAboveSql
// laid down; the two must change together. The result is the number of entries on the board with a
// larger key. The counters have to match the scores in the snapshot being read, so the caller
// opens a transaction around this and the read of the key.
std::int64_t entriesAbove(Statement& countAbove, std::int64_t board, std::int64_t key) {
    // One statement for all levels; each level reads its shorter side of siblings.
    Statement& s = countAbove.reset();
    s.bind(kBoardParameter, board);
    for (int level = 0; level <= rank::kLevels; ++level) {
        const rank::LevelCount count = rank::countAboveAt(key, level);
        s.bind(kParametersPerLevel * level + 1, count.first)
            .bind(kParametersPerLevel * level + 2, count.last)
            .bind(kParametersPerLevel * level + 5, std::int64_t{count.fromParent ? -1 : 1});
        // Matches the SQL, where the highest level has no parent term to bind.
        if (level < rank::kLevels)
            s.bind(kParametersPerLevel * level + 3, std::int64_t{count.fromParent ? 1 : 0})
                .bind(kParametersPerLevel * level + 4, count.parent);
    }
    if (!s.step()) throw StorageError("rank count gave no row");
    const std::int64_t above = s.columnInt(0);
    s.reset();
    return above;
}

} // namespace

// The rank is one more than the number of entries with a larger key, so the board's best entry has
// rank 1. Keys are unique within a board, hence no two players share a rank, even with equal
// scores. A user without an entry gives nothing.
std::optional<LeaderboardEntry> SqliteStorage::entryOf(Board which, UserId user) {
    const std::int64_t board = boardColumn(which);
    return withReader([&](Connection& c, ReadStatements& sql) {
        std::optional<LeaderboardEntry> entry;
        const auto find = [&] {
            Statement& s = sql.selectEntry.reset();
            s.bind(1, board).bind(2, user);
            if (!s.step()) return;
            const std::int64_t key = s.columnInt(0);
            // The rank is 0 only until the count below fills it in.
            entry = LeaderboardEntry{user, 0, s.columnOptionalText(2), s.columnText(1), rank::scoreOf(key)};
            s.reset();
            entry->rank = 1 + entriesAbove(sql.countAbove, board, key);
        };
        // One read transaction, so the counters and the row come from the same snapshot.
        if (&c == &connection_) {
            runTransaction(find, false);
        } else {
            c.exec("BEGIN");
            try {
                find();
            } catch (...) {
                c.exec("ROLLBACK");
                throw;
            }
            c.exec("COMMIT");
        }
        return entry;
    });
}

// Ranks are counted off while reading in descending key order, so they agree with entryOf on the
// same data. A board with fewer entries gives a shorter list, an empty one an empty list.
std::vector<LeaderboardEntry> SqliteStorage::topEntries(Board which, int count) {
    const std::int64_t board = boardColumn(which);
    return withReader([&](Connection&, ReadStatements& sql) {
        std::vector<LeaderboardEntry> rows;
        Statement& s = sql.selectTop.reset();
        s.bind(1, board).bind(2, std::int64_t{count});
        while (s.step()) {
            // size() is taken before the row is appended: the first row sees 0 and gets rank 1.
            rows.push_back(LeaderboardEntry{s.columnInt(0), static_cast<std::int64_t>(rows.size()) + 1,
                                            s.columnOptionalText(3), s.columnText(2),
                                            rank::scoreOf(s.columnInt(1))});
        }
        return rows;
    });
}

// One transaction for the batch: either all hits are stored or none, and there is a single commit
// instead of one per hit.
void SqliteStorage::addHits(const std::vector<std::string>& hits, UnixSeconds receivedAt) {
    transaction([&] {
        for (const std::string& hit : hits)
            sql_->insertHit.reset().bind(1, receivedAt).bind(2, std::string_view(hit)).run();
    });
}

// Applies both bounds, oldest rows first. The count bound works on ids: with a highest id of 5000
// and keepRows 1000, ids up to 4000 go, so gaps in the ids leave fewer rows than keepRows. In an
// empty table MAX(id) is NULL and nothing matches.
void SqliteStorage::trimHits(std::int64_t keepRows, UnixSeconds keepSince) {
    transaction([&] {
        sql_->trimHitsByCount.reset().bind(1, keepRows).run();
        // Looks at no more than the 1000 lowest ids, which bounds the work of one call; a longer
        // backlog of old hits goes over several calls.
        sql_->trimHitsByAge.reset().bind(1, keepSince).run();
    });
}

// Counts the rows actually present, so its cost grows with the table.
std::int64_t SqliteStorage::hitCount() {
    return withReader([&](Connection&, ReadStatements& sql) {
        Statement& s = sql.countHits.reset();
        if (!s.step()) throw StorageError("hit count gave no row");
        const std::int64_t count = s.columnInt(0);
        s.reset();
        return count;
    });
}

// Adds to the window's count, starting it when absent, and returns the new total: 3 on top of 8
// gives 11. Adding and reading are one statement, so simultaneous callers each see a different
// total. `forgetBefore` should not lie after `windowStart`, or the count just made would be
// deleted with the old ones.
std::int64_t SqliteStorage::addToRate(std::string_view scope, std::string_view key, UnixSeconds windowStart,
                                      std::int64_t amount, UnixSeconds forgetBefore) {
    std::int64_t count = 0;
    transaction([&] {
        Statement& s = sql_->addRate.reset();
        s.bind(1, scope).bind(2, key).bind(3, windowStart).bind(4, amount);
        if (!s.step()) throw StorageError("rate count gave no row");
        count = s.columnInt(0);
        s.reset();
        // Clears older windows of every key in the scope, not just this one, so keys that never
        // come back do not pile up.
        sql_->pruneRates.reset().bind(1, scope).bind(2, forgetBefore).run();
    });
    return count;
}

// A window without a row counts as 0. Nothing is reserved by asking: another caller may add to the
// count before the next addToRate.
std::int64_t SqliteStorage::rateOf(std::string_view scope, std::string_view key, UnixSeconds windowStart) {
    return withReader([&](Connection&, ReadStatements& sql) -> std::int64_t {
        Statement& s = sql.selectRate.reset();
        s.bind(1, scope).bind(2, key).bind(3, windowStart);
        if (!s.step()) return 0;
        const std::int64_t count = s.columnInt(0);
        s.reset();
        return count;
    });
}

// Returns the record as stored, however old its last failure is; judging its age is left to the
// caller.
std::optional<FailureRecord> SqliteStorage::failuresOf(std::string_view scope, std::string_view key) {
    return withReader([&](Connection&, ReadStatements& sql) -> std::optional<FailureRecord> {
        Statement& s = sql.selectFailures.reset();
        s.bind(1, scope).bind(2, key);
        if (!s.step()) return std::nullopt;
        const FailureRecord record{static_cast<int>(s.columnInt(0)), s.columnInt(1)};
        s.reset();
        return record;
    });
}

// Adds one failure, or starts again at 1 when the last one is more than `forgetAfter` seconds old.
// With forgetAfter 900 and a last failure at 100, one at 1000 still adds up, and one at 1001
// starts over.
void SqliteStorage::recordFailure(std::string_view scope, std::string_view key, UnixSeconds now,
                                  UnixSeconds forgetAfter) {
    transaction([&] {
        sql_->addFailure.reset().bind(1, scope).bind(2, key).bind(3, now).bind(4, forgetAfter).run();
        // Uses the same bound as the restart above, so it removes only records whose next failure
        // would start at 1 anyway. The row just written carries `now` and stays.
        sql_->pruneFailures.reset().bind(1, scope).bind(2, now - forgetAfter).run();
    });
}

// Deletes the whole record, so the next failure starts at 1. A key without a record is no error.
void SqliteStorage::forgetFailures(std::string_view scope, std::string_view key) {
    WriteLock lock(*this);
    sql_->deleteFailures.reset().bind(1, scope).bind(2, key).run();
}

} // namespace kd::backend::sqlite
