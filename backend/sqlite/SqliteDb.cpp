// SQLite connection and statement wrappers.
#include "backend/sqlite/SqliteDb.h"

#include <sqlite3.h>

namespace kd::backend::sqlite {

bool SqliteError::damagedFile() const {
    // The low byte of an extended code is its primary code: 267 (SQLITE_CORRUPT_VTAB) & 0xff is
    // 11, SQLITE_CORRUPT.
    const int primary = code_ & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

Connection::Connection(const std::string& path) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still leaves a handle that carries the error. Message and code are
        // read before it is closed, and it is closed here because the destructor does not run when
        // a constructor throws.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        const int code = db_ ? sqlite3_extended_errcode(db_) : SQLITE_NOMEM;
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError("cannot open database '" + path + "': " + message, code);
    }
    // Statement::step compares against extended codes such as SQLITE_CONSTRAINT_UNIQUE, which
    // SQLite returns only with this switched on.
    sqlite3_extended_result_codes(db_, 1);
}

// sqlite3_close refuses while prepared statements remain, so every Statement has to be destroyed
// before its connection.
Connection::~Connection() {
    sqlite3_close(db_);
}

void Connection::exec(const std::string& sql) {
    char* error = nullptr;
    if (const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error); rc != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw SqliteError("SQL failed (" + sql.substr(0, 60) + "): " + message,
                          sqlite3_extended_errcode(db_));
    }
}

std::string Connection::queryText(const std::string& sql) {
    Statement statement(*this, sql);
    if (!statement.step()) throw StorageError("SQL gave no row: " + sql);
    return statement.columnText(0);
}

std::int64_t Connection::changes() const {
    return sqlite3_changes64(db_);
}

// Belongs to the connection, not to a statement: read it before another insert runs on the same
// connection.
std::int64_t Connection::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(db_);
}

// SQLite keeps only the latest error, so call this straight after the failing call, before
// anything else uses the connection.
void Connection::fail(std::string_view what) const {
    throw SqliteError(std::string(what) + ": " + sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
}

Statement::Statement(Connection& connection, std::string_view sql) : connection_(connection) {
    if (sqlite3_prepare_v3(connection.handle(), sql.data(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
        connection.fail("cannot prepare '" + std::string(sql.substr(0, 60)) + "'");
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

// A reset alone keeps the old bindings; clearing them makes a forgotten parameter NULL instead of
// a value from the previous use. The result of sqlite3_reset only repeats the last step's error
// and is ignored.
Statement& Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    uniqueViolation_ = false;
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) connection_.fail("bind");
    return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
    if (sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
        SQLITE_OK)
        connection_.fail("bind");
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
    if (!value) {
        if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) connection_.fail("bind");
        return *this;
    }
    // The explicit string_view picks the text overload; a plain std::string would convert equally
    // well to either this overload or that one.
    return bind(index, std::string_view(*value));
}

// SQLite never treats a blob and a text as equal, so a value stored through this must also be
// looked up through it.
Statement& Statement::bindBlob(int index, std::string_view bytes) {
    if (sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK)
        connection_.fail("bind");
    return *this;
}

// A tolerated duplicate returns false just like completion, so callers that switched tolerance on
// have to ask hitUniqueConstraint() afterwards.
bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    if (tolerateUnique_ && (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)) {
        uniqueViolation_ = true;
        sqlite3_reset(stmt_);
        return false;
    }
    // Copied before the reset, while the connection still holds the message of this failure.
    const std::string message = sqlite3_errmsg(connection_.handle());
    sqlite3_reset(stmt_);
    throw SqliteError("SQL step failed (" + std::string(sqlite3_sql(stmt_)).substr(0, 60) + "): " + message,
                      rc);
}

void Statement::run() {
    if (step())
        throw StorageError("statement returned rows unexpectedly: " + std::string(sqlite3_sql(stmt_)));
}

std::int64_t Statement::columnInt(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string Statement::columnText(int column) const {
    // The text is fetched before its byte count, since fetching may convert the value and change
    // its size. The pointer lives only until the next step or reset, hence the copy.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!text) return {};
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string> Statement::columnOptionalText(int column) const {
    if (columnIsNull(column)) return std::nullopt;
    return columnText(column);
}

// Ask before reading the column in another type: after a conversion SQLite leaves the reported
// type undefined.
bool Statement::columnIsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

} // namespace kd::backend::sqlite
