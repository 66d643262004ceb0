// Thin RAII wrappers over a SQLite connection and its prepared statements; errors become StorageError.
#pragma once

#include "backend/Storage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kd::backend::sqlite {

/// A failure reported by SQLite, with its extended result code.
class SqliteError : public StorageError {
public:
    SqliteError(const std::string& text, int code) : StorageError(text), code_(code) {}
    /// SQLite's extended result code (SQLITE_CORRUPT, SQLITE_NOTADB, ...).
    int code() const { return code_; }
    /// True when the file itself is damaged or is not a database at all.
    bool damagedFile() const;

private:
    int code_;
};

/// One open database connection. Not thread-safe; move-only.
class Connection {
public:
    /// Opens (creating if missing) the database file at `path`; ":memory:" opens a private in-memory one.
    explicit Connection(const std::string& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Runs SQL without parameters or results (schema, pragmas, transaction control).
    void exec(const std::string& sql);
    /// Runs a query that yields one text value (e.g. a pragma) and returns it.
    std::string queryText(const std::string& sql);
    /// Rows changed by the last statement.
    std::int64_t changes() const;
    /// Id of the last inserted row.
    std::int64_t lastInsertRowId() const;
    /// The raw handle, for Statement.
    sqlite3* handle() const { return db_; }
    /// Throws StorageError naming `what` with the connection's last error message.
    [[noreturn]] void fail(std::string_view what) const;

private:
    sqlite3* db_ = nullptr;
};

/// A prepared statement, reset and rebound for every use. Parameters are 1-based, columns 0-based.
class Statement {
public:
    /// Prepares `sql` on `connection`, which must outlive the statement.
    Statement(Connection& connection, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    /// Resets the statement and clears its bindings, ready for a new use.
    Statement& reset();
    /// Binds an integer.
    Statement& bind(int index, std::int64_t value);
    /// Binds text (copied).
    Statement& bind(int index, std::string_view value);
    /// Binds text, or NULL when absent.
    Statement& bind(int index, const std::optional<std::string>& value);
    /// Binds a blob (copied).
    Statement& bindBlob(int index, std::string_view bytes);
    /// Advances; true while a row is available, false once done. Constraint failures throw.
    bool step();
    /// Steps once and expects completion (INSERT/UPDATE/DELETE).
    void run();
    /// Integer column of the current row.
    std::int64_t columnInt(int column) const;
    /// Text column of the current row (empty for NULL).
    std::string columnText(int column) const;
    /// Text column, or nothing for NULL.
    std::optional<std::string> columnOptionalText(int column) const;
    /// True when the column of the current row is NULL.
    bool columnIsNull(int column) const;
    /// True when the last step failed on a UNIQUE or PRIMARY KEY constraint (and did not throw).
    bool hitUniqueConstraint() const { return uniqueViolation_; }
    /// Lets step() report a unique-constraint failure through hitUniqueConstraint() instead of throwing.
    Statement& tolerateUniqueViolation() {
        tolerateUnique_ = true;
        return *this;
    }

private:
    Connection& connection_;
    sqlite3_stmt* stmt_ = nullptr;
    bool tolerateUnique_ = false;
    bool uniqueViolation_ = false;
};

} // namespace kd::backend::sqlite
