// Schema migrations of the PostgreSQL store. Append new steps; never edit a released one.
#include "backend/postgres/PgSchema.h"

#include <array>
#include <string>

namespace kd::backend::postgres {
namespace {

// Step N brings the schema from version N to N + 1.
constexpr std::array<const char*, 3> kMigrations = {
    R"sql(
CREATE TABLE accounts (
    id            bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    user_name     text   NOT NULL UNIQUE,
    display_name  text   NOT NULL,
    country       text,
    password_hash text   NOT NULL,
    created_at    bigint NOT NULL
);
CREATE TABLE sessions (
    token_hash bytea  PRIMARY KEY,
    user_id    bigint NOT NULL REFERENCES accounts(id),
    expires_at bigint NOT NULL
);
CREATE INDEX sessions_by_expiry ON sessions(expires_at);
-- One row per board and player: the best score and its leaderboard key (see backend/rank/RankKey.h).
-- Board 0 holds every score; further boards (verified scores) reuse the same tables.
CREATE TABLE scores (
    board      smallint NOT NULL,
    user_id    bigint   NOT NULL REFERENCES accounts(id),
    score      integer  NOT NULL CHECK (score >= 0),
    rank_key   bigint   NOT NULL,
    reached_at bigint   NOT NULL,
    PRIMARY KEY (board, user_id),
    UNIQUE (board, rank_key)
);
-- Entry counts per key prefix, levels 1..7, kept in step with scores in the same transaction.
CREATE TABLE rank_counts (
    board smallint NOT NULL,
    level smallint NOT NULL,
    node  bigint   NOT NULL,
    count bigint   NOT NULL,
    PRIMARY KEY (board, level, node)
);
-- The "new best" sequence of the keys; past its end a submission fails instead of wrapping.
CREATE SEQUENCE score_sequence AS bigint MINVALUE 1 MAXVALUE 4294967295 NO CYCLE;
CREATE TABLE analytics_hits (
    id          bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    received_at bigint NOT NULL,
    hit         text   NOT NULL
);
CREATE TABLE sign_in_failures (
    scope        text    NOT NULL,
    key          text    NOT NULL,
    failures     integer NOT NULL,
    last_failure bigint  NOT NULL,
    PRIMARY KEY (scope, key)
);
CREATE INDEX sign_in_failures_by_time ON sign_in_failures(scope, last_failure);
)sql",
    // Rate counts per fixed window (registrations, analytics, new bests), and sessions found per account
    // so that each account keeps a bounded number of them.
    R"sql(
CREATE TABLE rate_counts (
    scope        text   NOT NULL,
    key          text   NOT NULL,
    window_start bigint NOT NULL,
    count        bigint NOT NULL,
    PRIMARY KEY (scope, key, window_start)
);
CREATE INDEX rate_counts_by_window ON rate_counts(scope, window_start);
CREATE INDEX sessions_by_user ON sessions(user_id, expires_at);
)sql",
    // The counters' key index also holds the count, so a rank reads its sibling ranges from the index
    // alone instead of visiting one table page per counter. One index build over the counters.
    R"sql(
SET LOCAL maintenance_work_mem = '256MB';
ALTER TABLE rank_counts DROP CONSTRAINT rank_counts_pkey,
    ADD CONSTRAINT rank_counts_pkey PRIMARY KEY (board, level, node) INCLUDE (count);
)sql",
};

} // namespace

int currentSchemaVersion() {
    return static_cast<int>(kMigrations.size());
}

void migrate(PgConnection& connection) {
    connection.exec("BEGIN");
    try {
        // The request time-out does not apply here: a step may rebuild an index over a whole table of a
        // large board, and servers starting meanwhile wait on the lock below until it is done.
        connection.exec("SET LOCAL statement_timeout = 0");
        // One lock per schema: servers on the same schema wait for each other, other schemas do not.
        connection.run("SELECT pg_advisory_xact_lock(hashtext('kestrin-dash schema ' || "
                       "COALESCE(current_schema(), '')))");
        connection.exec("CREATE TABLE IF NOT EXISTS kd_schema_version (version integer NOT NULL)");
        PgResult found = connection.run("SELECT version FROM kd_schema_version");
        int version = 0;
        if (found.rows() == 0)
            connection.run("INSERT INTO kd_schema_version(version) VALUES (0)");
        else
            version = static_cast<int>(found.integer(0, 0));
        if (version > currentSchemaVersion())
            throw StorageError("database schema version " + std::to_string(version) +
                               " is newer than this program's " + std::to_string(currentSchemaVersion()));
        for (; version < currentSchemaVersion(); ++version)
            connection.exec(kMigrations[static_cast<std::size_t>(version)]);
        connection.run("UPDATE kd_schema_version SET version = $1", {version});
        connection.exec("COMMIT");
    } catch (...) {
        try {
            connection.exec("ROLLBACK");
        } catch (const StorageError&) {
            // The connection is gone; the server rolled the transaction back itself.
        }
        throw;
    }
}

} // namespace kd::backend::postgres
