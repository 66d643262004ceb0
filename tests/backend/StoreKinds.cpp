// Fresh SQLite files and PostgreSQL schemas for the shared storage tests.
#include "StoreKinds.h"

#include "backend/postgres/PgConnection.h"
#include "backend/sqlite/SqliteDb.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>

namespace kd::backend::test {
namespace {

// Keeps one database file in its own temporary folder. Tests change and inspect it through a raw
// connection of its own, separate from the storage handles they are testing.
class SqliteDatabase final : public TestDatabase {
public:
    std::string url() const override { return "sqlite:" + dir_.file("store.db"); }
    std::int64_t queryInt(const std::string& sql) override { return std::stoll(connection().queryText(sql)); }
    void exec(const std::string& sql) override { connection().exec(sql); }
    // Opening a store first runs the migrations, so the counters row exists to be updated; the
    // handle itself is dropped at once.
    void setLastSequence(std::int64_t last) override {
        open();
        exec("UPDATE counters SET value = " + std::to_string(last) + " WHERE name = 'score_sequence'");
    }
    // SQLite keeps this number in the database file itself, outside the tables, so it can be set
    // without knowing the schema.
    void setSchemaVersion(int version) override { exec("PRAGMA user_version = " + std::to_string(version)); }
    int schemaVersion() override { return static_cast<int>(queryInt("PRAGMA user_version")); }

private:
    // Connects on first use, so a test that sends no direct SQL opens no second connection.
    sqlite::Connection& connection() {
        if (!connection_) connection_ = std::make_unique<sqlite::Connection>(dir_.file("store.db"));
        return *connection_;
    }
    // Declared before the connection, so the file is closed before its folder is removed.
    TempFolder dir_;
    std::unique_ptr<sqlite::Connection> connection_;
};

// A schema named after the process and a random number, selected through the URL's search_path.
class PostgresDatabase final : public TestDatabase {
public:
    explicit PostgresDatabase(const std::string& base) : admin_(base) {
        std::random_device device;
        schema_ = "kd_test_" + std::to_string(getpid()) + "_" + std::to_string(device() % 1'000'000'000);
        admin_.exec("CREATE SCHEMA " + schema_);
        // A base URL that already has parameters is extended with '&', one without them starts its
        // list with '?'. The %3D is an encoded '=', needed because the setting sits inside the
        // value of another parameter.
        const char joiner = base.find('?') == std::string::npos ? '?' : '&';
        url_ = base + joiner + "options=-csearch_path%3D" + schema_ + "&application_name=" + schema_;
    }
    ~PostgresDatabase() override {
        // An exception leaving a destructor would end the test program, so a failed drop is
        // swallowed.
        try {
            admin_.exec("DROP SCHEMA " + schema_ + " CASCADE");
        } catch (const StorageError&) {
            // Left behind on a broken server; the throwaway cluster goes with it.
        }
    }
    std::string url() const override { return url_; }
    std::int64_t queryInt(const std::string& sql) override { return inSchema().run(sql).integer(0, 0); }
    void exec(const std::string& sql) override { inSchema().exec(sql); }
    void setLastSequence(std::int64_t last) override {
        open();
        // After setval the next number drawn is last + 1, the same meaning as in the SQLite
        // version.
        exec("SELECT setval('score_sequence', " + std::to_string(last) + ")");
    }
    void setSchemaVersion(int version) override {
        exec("UPDATE kd_schema_version SET version = " + std::to_string(version));
    }
    int schemaVersion() override {
        return static_cast<int>(queryInt("SELECT version FROM kd_schema_version"));
    }

private:
    // Connects with the extended URL, so unqualified table names resolve to this test's schema;
    // admin_ uses the base URL and would not find them.
    postgres::PgConnection& inSchema() {
        if (!connection_) connection_ = std::make_unique<postgres::PgConnection>(url_);
        return *connection_;
    }
    postgres::PgConnection admin_;
    std::string schema_;
    std::string url_;
    std::unique_ptr<postgres::PgConnection> connection_;
};

} // namespace

std::string storeKindName(StoreKind kind) {
    return kind == StoreKind::sqlite ? "sqlite" : "postgresql";
}

std::optional<std::string> testPostgresUrl() {
    const char* url = std::getenv("KD_TEST_POSTGRES_URL");
    // A variable that is set but empty counts as not set.
    if (!url || !*url) return std::nullopt;
    return std::string(url);
}

std::unique_ptr<TestDatabase> makeTestDatabase(StoreKind kind) {
    if (kind == StoreKind::sqlite) return std::make_unique<SqliteDatabase>();
    const auto base = testPostgresUrl();
    // StorageSuite skips before it gets here; other callers without a server get an exception
    // instead of a null pointer.
    if (!base) throw std::runtime_error(kNoPostgres);
    return std::make_unique<PostgresDatabase>(*base);
}

} // namespace kd::backend::test
