// What only the PostgreSQL store does: URLs, schema separation, recovery from lost connections, and the
// plan and schema of the rank statement.
#include "StoreKinds.h"

#include "backend/ServerThreads.h"
#include "backend/postgres/PgConnection.h"
#include "backend/postgres/PgPool.h"
#include "backend/postgres/PgSchema.h"
#include "backend/postgres/PgStorage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kd::backend::test {
namespace {

class PgStore : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testPostgresUrl()) GTEST_SKIP() << kNoPostgres;
        database_ = makeTestDatabase(StoreKind::postgresql);
    }
    TestDatabase& database() { return *database_; }

    // Ends every server connection of this test's stores, as a database restart does.
    void dropStoreConnections() {
        database().exec(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid <> pg_backend_pid() "
            "AND application_name = current_schema()");
        // Termination is asynchronous: wait (bounded) until the server has ended them.
        for (int i = 0; i < 2000; ++i)
            if (database().queryInt("SELECT COUNT(*) FROM pg_stat_activity WHERE pid <> pg_backend_pid() "
                                    "AND application_name = current_schema()") == 0)
                return;
        FAIL() << "the server kept the connections";
    }

private:
    std::unique_ptr<TestDatabase> database_;
};

TEST_F(PgStore, RecoversByItselfAfterTheServerDropsItsConnections) {
    const auto storage = database().open();
    ASSERT_TRUE(storage->concurrent());
    const UserId user = *storage->createAccount(NewAccount{"u", "U", std::nullopt, "h", 1});
    storage->createSession("token", user, 1000);
    storage->submitScore(Board::All, user, 50, 0);
    ASSERT_NO_FATAL_FAILURE(dropStoreConnections());
    EXPECT_EQ(storage->useSession("token", 10, 20), user);
    EXPECT_TRUE(storage->submitScore(Board::All, user, 60, 0));
    EXPECT_EQ(storage->entryOf(Board::All, user)->score, 60);
}

TEST_F(PgStore, AnUnreachableServerIsAStorageErrorNamingPostgres) {
    try {
        openStorage("postgresql://127.0.0.1:1/kd?connect_timeout=2");
        ADD_FAILURE() << "connected to nothing";
    } catch (const StorageError& error) {
        EXPECT_NE(std::string(error.what()).find("PostgreSQL"), std::string::npos) << error.what();
        EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos) << error.what();
    }
}

TEST_F(PgStore, StoresInSeparateSchemasDoNotSeeEachOther) {
    const auto other = makeTestDatabase(StoreKind::postgresql);
    const auto mine = database().open();
    const auto theirs = other->open();
    ASSERT_TRUE(mine->createAccount(NewAccount{"same", "A", std::nullopt, "h", 1}));
    ASSERT_TRUE(theirs->createAccount(NewAccount{"same", "B", std::nullopt, "h", 1}));
    EXPECT_EQ(mine->findAccount("same")->displayName, "A");
    EXPECT_EQ(theirs->findAccount("same")->displayName, "B");
}

TEST_F(PgStore, EveryServerThreadCanHoldAConnectionAtOnce) {
    // A server answers reads on each event loop and the rest on as many workers; were the pool
    // smaller, requests would queue in the process for a connection while PostgreSQL sat idle.
    const auto storage = database().open();
    const unsigned callers = defaultStoreCallers();
    ASSERT_GE(callers, 16u);
    std::mutex mutex;
    std::condition_variable allInside;
    unsigned inside = 0;
    std::atomic<unsigned> sawEveryone{0};
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < callers; ++i)
        threads.emplace_back([&] {
            try {
                storage->transaction([&] {
                    std::unique_lock lock(mutex);
                    ++inside;
                    allInside.notify_all();
                    // A hang guard, not a timing assertion: a thread left without a connection never
                    // arrives.
                    if (allInside.wait_for(lock, std::chrono::seconds(60), [&] { return inside == callers; }))
                        ++sawEveryone;
                });
            } catch (const StorageError&) {
                // waited too long for a connection: counted below as not seeing everyone
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(sawEveryone.load(), callers) << inside << " of " << callers << " got a connection at once";
}

// Large boards push the rank statement's estimated cost past jit_above_cost; compiling it then costs
// far more than running it. The store's connections must never JIT, whatever the cost estimate.
TEST_F(PgStore, PooledConnectionsNeverCompileQueriesJustInTime) {
    postgres::PgPool pool(database().url(), 1, std::chrono::milliseconds(5000));
    postgres::PgPool::Lease lease = pool.acquire();
    postgres::PgConnection& c = lease.connection();
    EXPECT_EQ(c.run("SHOW jit").text(0, 0), "off");
    // Every plan costs more than a threshold of 0: with JIT on, this plan would report JIT functions.
    c.exec("SET jit_above_cost = 0");
    const std::string plan =
        c.run("EXPLAIN (ANALYZE, FORMAT JSON) SELECT sum(x * 2) FROM generate_series(1, 1000) AS g(x)")
            .text(0, 0);
    EXPECT_EQ(plan.find("\"JIT\""), std::string::npos) << plan;
    EXPECT_EQ(c.run("SHOW statement_timeout").text(0, 0), "10s");
}

// Every plan node of `plan` (EXPLAIN's JSON) that reads `relation`.
void nodesReading(const nlohmann::json& plan, const std::string& relation,
                  std::vector<nlohmann::json>& found) {
    if (plan.contains("Relation Name") && plan["Relation Name"] == relation) found.push_back(plan);
    if (plan.contains("Plans"))
        for (const auto& child : plan["Plans"])
            nodesReading(child, relation, found);
}

// A board with ties and spread scores, so that a rank reads counter ranges at several levels.
std::vector<UserId> seedBoard(Storage& storage, int players) {
    std::vector<UserId> users;
    for (int i = 0; i < players; ++i) {
        users.push_back(*storage.createAccount(
            NewAccount{"p" + std::to_string(i), "P" + std::to_string(i), "DE", "h", 1}));
        storage.submitScore(Board::All, users.back(), (i % 7) * 1000 + (i % 3), 0);
    }
    return users;
}

TEST_F(PgStore, TheRankStatementReadsEveryCounterRangeFromTheKeyIndexAlone) {
    const auto storage = database().open();
    const std::vector<UserId> users = seedBoard(*storage, 60);
    database().exec("VACUUM (ANALYZE) rank_counts");
    postgres::PgConnection c(database().url());
    // Whatever the board's size: the table scans a tiny test board would get are ruled out, so the
    // plan shows the index reads a large board gets.
    c.exec("SET enable_seqscan = off; SET enable_bitmapscan = off; SET plan_cache_mode = force_generic_plan");
    c.exec("PREPARE rank_of(smallint, bigint) AS " + postgres::entryStatement());
    for (const UserId user : {users.front(), users[29], users.back()}) {
        const nlohmann::json plan = nlohmann::json::parse(
            c.run("EXPLAIN (ANALYZE, FORMAT JSON) EXECUTE rank_of(0, " + std::to_string(user) + ")")
                .text(0, 0));
        std::vector<nlohmann::json> counterReads;
        nodesReading(plan[0]["Plan"], "rank_counts", counterReads);
        // One scan of the counters, rescanned per level range: not one subplan per level and side.
        ASSERT_EQ(counterReads.size(), 1u) << plan.dump(1);
        // An index-only scan is the planner's choice from the schema (the count is in the key index). How
        // many table pages it still visits depends on the visibility map, which VACUUM cannot set while
        // other sessions on the cluster hold older snapshots (tests run side by side), so it is not asked.
        EXPECT_EQ(counterReads[0]["Node Type"], "Index Only Scan") << plan.dump(1);
        EXPECT_GE(counterReads[0]["Actual Loops"].get<int>(), 7) << "a range per counter level";
        const postgres::PgResult row = c.run("EXECUTE rank_of(0, " + std::to_string(user) + ")");
        EXPECT_EQ(1 + row.integer(0, 3), storage->entryOf(Board::All, user)->rank);
    }
}

TEST_F(PgStore, ABoardOfTheReleasedSchemaKeepsItsRanksThroughTheCounterIndexMigration) {
    std::vector<UserId> users;
    std::vector<std::int64_t> ranks;
    {
        const auto storage = database().open();
        users = seedBoard(*storage, 40);
        for (const UserId user : users)
            ranks.push_back(storage->entryOf(Board::All, user)->rank);
    }
    // The counters as the previous schema version kept them: a key index without the count.
    database().exec(
        "ALTER TABLE rank_counts DROP CONSTRAINT rank_counts_pkey, ADD CONSTRAINT rank_counts_pkey "
        "PRIMARY KEY (board, level, node)");
    database().setSchemaVersion(2);

    const auto storage = database().open();
    EXPECT_EQ(database().schemaVersion(), postgres::currentSchemaVersion());
    // The definition of this schema's index only: pg_indexes would describe every index of the cluster,
    // and fails when another test drops its schema meanwhile.
    EXPECT_EQ(
        database().queryInt("SELECT count(*) WHERE pg_get_indexdef(to_regclass('rank_counts_pkey')) LIKE "
                            "'%INCLUDE (count)%'"),
        1);
    for (std::size_t i = 0; i < users.size(); ++i)
        EXPECT_EQ(storage->entryOf(Board::All, users[i])->rank, ranks[i]) << "player " << i;
    // Counters still move with a new best: the last player goes to the top, past everyone above it.
    ASSERT_TRUE(storage->submitScore(Board::All, users.back(), 1'000'000, 0));
    EXPECT_EQ(storage->entryOf(Board::All, users.back())->rank, 1);
    for (std::size_t i = 0; i + 1 < users.size(); ++i)
        EXPECT_EQ(storage->entryOf(Board::All, users[i])->rank, ranks[i] + (ranks[i] < ranks.back() ? 1 : 0))
            << "player " << i;
}

} // namespace
} // namespace kd::backend::test
