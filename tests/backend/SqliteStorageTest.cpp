// The SQLite store: opening, schema migration, WAL mode, sessions and transactions.
#include "TestSupport.h"

#include "backend/sqlite/SqliteDb.h"
#include "backend/sqlite/SqliteSchema.h"

#include <gtest/gtest.h>

namespace kd::backend::test {
namespace {

TEST(SqliteStorage, OpensInWalModeAtTheCurrentSchemaAndReopensIdempotently) {
    TempFolder dir;
    const std::string path = dir.file("store.db");
    {
        sqlite::SqliteStorage storage(path);
        storage.createAccount(NewAccount{"a", "A", "DE", "h", 1});
    }
    { sqlite::SqliteStorage again(path); } // a second migration run must not fail or duplicate anything
    sqlite::Connection connection(path);
    EXPECT_EQ(connection.queryText("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(connection.queryText("PRAGMA user_version"), std::to_string(sqlite::currentSchemaVersion()));
    EXPECT_EQ(connection.queryText("SELECT COUNT(*) FROM accounts"), "1");
    EXPECT_EQ(connection.queryText("SELECT COUNT(*) FROM counters"), "1");
}

TEST(SqliteStorage, RefusesADatabaseFromANewerProgram) {
    TempFolder dir;
    const std::string path = dir.file("store.db");
    {
        sqlite::Connection connection(path);
        connection.exec("PRAGMA user_version = 99");
    }
    EXPECT_THROW(sqlite::SqliteStorage storage(path), StorageError);
}

TEST(SqliteStorage, UnsupportedUrlsAreRefusedWithAReason) {
    for (const char* url : {"mysql://x", "kestrin.db", "sqlite:", "postgresql://127.0.0.1:1/kd"}) {
        try {
            openStorage(url);
            ADD_FAILURE() << url << " was accepted";
        } catch (const StorageError& error) {
            EXPECT_FALSE(std::string(error.what()).empty()) << url;
        }
    }
}

TEST(SqliteStorage, AccountsAreUniqueByExactUserName) {
    sqlite::SqliteStorage storage(":memory:");
    const auto first = storage.createAccount(NewAccount{"Bob", "B", std::nullopt, "h", 1});
    ASSERT_TRUE(first);
    EXPECT_FALSE(storage.createAccount(NewAccount{"Bob", "Other", std::nullopt, "h", 1}));
    EXPECT_TRUE(storage.createAccount(NewAccount{"bob", "B", std::nullopt, "h", 1}));
    const auto found = storage.findAccount("Bob");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, *first);
    EXPECT_EQ(found->displayName, "B");
    EXPECT_FALSE(found->country);
}

TEST(SqliteStorage, SessionsExpireAndSlide) {
    sqlite::SqliteStorage storage(":memory:");
    const UserId user = *storage.createAccount(NewAccount{"u", "U", std::nullopt, "h", 1});
    storage.createSession("hash-1", user, 100);
    storage.createSession("hash-2", user, 50);
    EXPECT_EQ(storage.useSession("hash-1", 99, 500), user); // slides to 500
    EXPECT_EQ(storage.useSession("hash-1", 400, 900), user);
    EXPECT_FALSE(storage.useSession("hash-2", 50, 999)); // expired at 50
    EXPECT_FALSE(storage.useSession("unknown", 0, 999));
    EXPECT_EQ(storage.deleteExpiredSessions(1000), 1); // hash-2 was removed when used expired
}

TEST(SqliteStorage, ATransactionThatThrowsLeavesNothingBehind) {
    sqlite::SqliteStorage storage(":memory:");
    const UserId user = *storage.createAccount(NewAccount{"u", "U", std::nullopt, "h", 1});
    EXPECT_THROW(storage.transaction([&] {
        storage.submitScore(Board::All, user, 10, 0);
        storage.createAccount(NewAccount{"v", "V", std::nullopt, "h", 1});
        throw std::runtime_error("abort");
    }),
                 std::runtime_error);
    EXPECT_FALSE(storage.entryOf(Board::All, user));
    EXPECT_FALSE(storage.findAccount("v"));
    storage.submitScore(Board::All, user, 10, 0);
    EXPECT_EQ(storage.entryOf(Board::All, user)->rank, 1);
}

} // namespace
} // namespace kd::backend::test
