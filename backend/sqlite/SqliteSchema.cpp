// Schema migrations of the SQLite store. Append new steps; never edit a released one.
#include "backend/sqlite/SqliteSchema.h"

#include <array>
#include <string>

namespace kd::backend::sqlite {
namespace {

// Step N brings the schema from version N to N + 1.
constexpr std::array<const char*, 4> kMigrations = {
    R"sql(
CREATE TABLE accounts (
    id            INTEGER PRIMARY KEY,
    user_name     TEXT    NOT NULL UNIQUE,
    display_name  TEXT    NOT NULL,
    country       TEXT,
    password_hash TEXT    NOT NULL,
    created_at    INTEGER NOT NULL
);
CREATE TABLE sessions (
    token_hash BLOB    PRIMARY KEY,
    user_id    INTEGER NOT NULL REFERENCES accounts(id),
    expires_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX sessions_by_expiry ON sessions(expires_at);
-- One row per player: the best score and its leaderboard key (see backend/rank/RankKey.h).
CREATE TABLE scores (
    user_id    INTEGER PRIMARY KEY REFERENCES accounts(id),
    score      INTEGER NOT NULL,
    rank_key   INTEGER NOT NULL UNIQUE,
    reached_at INTEGER NOT NULL
);
-- Entry counts per key prefix, levels 1..7, kept in step with scores.
CREATE TABLE rank_counts (
    level INTEGER NOT NULL,
    node  INTEGER NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY (level, node)
) WITHOUT ROWID;
CREATE TABLE counters (
    name  TEXT    PRIMARY KEY,
    value INTEGER NOT NULL
) WITHOUT ROWID;
INSERT INTO counters(name, value) VALUES ('score_sequence', 0);
CREATE TABLE analytics_hits (
    id          INTEGER PRIMARY KEY,
    received_at INTEGER NOT NULL,
    hit         TEXT    NOT NULL
);
)sql",
    // Sign-in throttling moves from process memory into the database, shared by every server on it.
    R"sql(
CREATE TABLE sign_in_failures (
    scope        TEXT    NOT NULL,
    key          TEXT    NOT NULL,
    failures     INTEGER NOT NULL,
    last_failure INTEGER NOT NULL,
    PRIMARY KEY (scope, key)
) WITHOUT ROWID;
CREATE INDEX sign_in_failures_by_time ON sign_in_failures(scope, last_failure);
)sql",
    // Scores and rank counters gain a board: 0 keeps every score, 1 the scores verified by their replay.
    R"sql(
CREATE TABLE scores_by_board (
    board      INTEGER NOT NULL,
    user_id    INTEGER NOT NULL REFERENCES accounts(id),
    score      INTEGER NOT NULL,
    rank_key   INTEGER NOT NULL,
    reached_at INTEGER NOT NULL,
    PRIMARY KEY (board, user_id),
    UNIQUE (board, rank_key)
);
INSERT INTO scores_by_board(board, user_id, score, rank_key, reached_at)
    SELECT 0, user_id, score, rank_key, reached_at FROM scores;
DROP TABLE scores;
ALTER TABLE scores_by_board RENAME TO scores;
CREATE TABLE rank_counts_by_board (
    board INTEGER NOT NULL,
    level INTEGER NOT NULL,
    node  INTEGER NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY (board, level, node)
) WITHOUT ROWID;
INSERT INTO rank_counts_by_board(board, level, node, count) SELECT 0, level, node, count FROM rank_counts;
DROP TABLE rank_counts;
ALTER TABLE rank_counts_by_board RENAME TO rank_counts;
)sql",
    // Rate counts per fixed window (registrations, analytics, new bests), and sessions found per account
    // so that each account keeps a bounded number of them.
    R"sql(
CREATE TABLE rate_counts (
    scope        TEXT    NOT NULL,
    key          TEXT    NOT NULL,
    window_start INTEGER NOT NULL,
    count        INTEGER NOT NULL,
    PRIMARY KEY (scope, key, window_start)
) WITHOUT ROWID;
CREATE INDEX rate_counts_by_window ON rate_counts(scope, window_start);
CREATE INDEX sessions_by_user ON sessions(user_id, expires_at);
)sql",
};

int userVersion(Connection& connection) {
    return std::stoi(connection.queryText("PRAGMA user_version"));
}

} // namespace

int currentSchemaVersion() {
    return static_cast<int>(kMigrations.size());
}

void migrate(Connection& connection) {
    const int found = userVersion(connection);
    if (found > currentSchemaVersion())
        throw NewerSchemaError("database schema version " + std::to_string(found) +
                               " is newer than this program's " + std::to_string(currentSchemaVersion()));
    for (int version = found; version < currentSchemaVersion(); ++version) {
        connection.exec("BEGIN IMMEDIATE");
        try {
            // Re-read inside the write lock: another process may have migrated meanwhile.
            if (userVersion(connection) == version) {
                connection.exec(kMigrations[static_cast<std::size_t>(version)]);
                connection.exec("PRAGMA user_version = " + std::to_string(version + 1));
            }
            connection.exec("COMMIT");
        } catch (...) {
            connection.exec("ROLLBACK");
            throw;
        }
    }
}

} // namespace kd::backend::sqlite
