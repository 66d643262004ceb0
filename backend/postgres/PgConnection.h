// Thin RAII wrapper over one libpq connection: parameterised statements prepared once per connection,
// text results, and failures as PgError with their SQLSTATE.
#pragma once

#include "backend/Storage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace kd::backend::postgres {

/// A failure reported by PostgreSQL or libpq. `sqlState` is the five-character code ("" when the
/// connection itself failed); `connectionLost` tells that the connection cannot be used any more.
class PgError : public StorageError {
public:
    PgError(const std::string& message, std::string sqlState, bool connectionLost)
        : StorageError(message), sqlState_(std::move(sqlState)), connectionLost_(connectionLost) {}
    /// The SQLSTATE of the failure, "" when there is none.
    const std::string& sqlState() const { return sqlState_; }
    /// True when the connection broke (server gone, network down).
    bool connectionLost() const { return connectionLost_; }
    /// True for a deadlock or a serialisation failure: the transaction may simply be run again.
    bool retryable() const { return sqlState_ == "40001" || sqlState_ == "40P01"; }

private:
    std::string sqlState_;
    bool connectionLost_;
};

/// One statement parameter: text, a binary blob (bytea), or NULL.
struct PgParam {
    std::optional<std::string> value;
    bool binary = false;

    PgParam(std::int64_t number) : value(std::to_string(number)) {}
    PgParam(int number) : value(std::to_string(number)) {}
    PgParam(std::string_view text) : value(std::string(text)) {}
    PgParam(const char* text) : value(std::string(text)) {}
    PgParam(const std::string& text) : value(text) {}
    PgParam(const std::optional<std::string>& text) : value(text) {}
    /// A bytea parameter sent as raw bytes.
    static PgParam bytes(std::string_view data) {
        PgParam param{data};
        param.binary = true;
        return param;
    }
};

/// The rows of one statement, in text form.
class PgResult {
public:
    explicit PgResult(pg_result* result);
    ~PgResult();
    PgResult(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    PgResult& operator=(PgResult&&) = delete;

    /// Number of rows returned.
    int rows() const;
    /// Rows changed by an INSERT/UPDATE/DELETE.
    std::int64_t changed() const;
    /// True when the value is NULL.
    bool isNull(int row, int column) const;
    /// The value as text ("" for NULL).
    std::string text(int row, int column) const;
    /// The value as text, nothing for NULL.
    std::optional<std::string> optionalText(int row, int column) const;
    /// The value as an integer; throws StorageError when it is not one.
    std::int64_t integer(int row, int column) const;

private:
    pg_result* result_;
};

/// One open connection. Not thread-safe.
class PgConnection {
public:
    /// Connects with a libpq URL or key=value string; throws PgError when the server cannot be reached.
    /// Waits at most `connectTimeoutSeconds` unless the URL sets its own connect_timeout.
    explicit PgConnection(const std::string& url, int connectTimeoutSeconds = 5);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    /// Runs SQL without parameters (transaction control, schema); may hold several statements.
    void exec(const std::string& sql);
    /// Runs `sql` with `params` ($1, $2, ...), prepared on first use on this connection.
    PgResult run(const std::string& sql, const std::vector<PgParam>& params = {});
    /// False once the connection has broken; checks the socket for a close by the server.
    bool alive();

private:
    [[noreturn]] void fail(pg_result* result, std::string_view what);

    pg_conn* connection_ = nullptr;
    std::unordered_map<std::string, std::string> prepared_; // SQL text -> statement name
};

} // namespace kd::backend::postgres
