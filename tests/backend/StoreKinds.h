// The stores the shared storage tests run on: a fresh SQLite file, and a fresh schema on the PostgreSQL
// server named by KD_TEST_POSTGRES_URL (skipped, with the reason, when it is not set).
#pragma once

#include "TestSupport.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kd::backend::test {

/// Which store a parameterised test runs on.
enum class StoreKind { sqlite, postgresql };

/// Test names: "sqlite", "postgresql".
std::string storeKindName(StoreKind kind);
/// How test listings show the parameter (its name, not its bytes).
inline void PrintTo(StoreKind kind, std::ostream* os) {
    *os << storeKindName(kind);
}

/// One empty database of a kind, removed at the end, with raw access for checks that look inside.
class TestDatabase {
public:
    virtual ~TestDatabase() = default;
    /// The URL that openStorage() takes; every open() is another handle on the same data, as another
    /// server process would have.
    virtual std::string url() const = 0;
    /// A new store on the database (migrating it on first use).
    std::unique_ptr<Storage> open() const { return openStorage(url()); }
    /// Runs trusted test SQL that yields one integer.
    virtual std::int64_t queryInt(const std::string& sql) = 0;
    /// Runs trusted test SQL without results.
    virtual void exec(const std::string& sql) = 0;
    /// Makes the next "new best" take sequence number `last + 1`.
    virtual void setLastSequence(std::int64_t last) = 0;
    /// Sets the recorded schema version (to play a database from a newer program).
    virtual void setSchemaVersion(int version) = 0;
    /// The schema version recorded in the database.
    virtual int schemaVersion() = 0;
};

/// The PostgreSQL URL of the test server, or nothing when KD_TEST_POSTGRES_URL is unset or empty.
std::optional<std::string> testPostgresUrl();

/// The reason PostgreSQL cases are skipped.
inline constexpr const char* kNoPostgres =
    "KD_TEST_POSTGRES_URL is not set: no PostgreSQL server for this case "
    "(start one with: eval \"$(bash scripts/services.sh start)\")";

/// A fresh database of `kind`; for PostgreSQL a schema of its own on the test server, which must be
/// configured (check testPostgresUrl() first).
std::unique_ptr<TestDatabase> makeTestDatabase(StoreKind kind);

} // namespace kd::backend::test
