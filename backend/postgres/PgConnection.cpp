// libpq connection, prepared statements and results.
#include "backend/postgres/PgConnection.h"

#include <libpq-fe.h>

#include <charconv>

namespace kd::backend::postgres {
namespace {

// Notices (e.g. "relation already exists, skipping") are not errors; the store does not print them.
void ignoreNotice(void*, const char*) {}

// libpq's message as one line: its lines joined by "; ", tabs dropped.
std::string trimmed(const char* message) {
    std::string text;
    for (const char* c = message ? message : ""; *c; ++c) {
        if (*c == '\n')
            text += "; ";
        else if (*c != '\t')
            text += *c;
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == ';'))
        text.pop_back();
    return text;
}

} // namespace

PgResult::PgResult(pg_result* result) : result_(result) {}

PgResult::~PgResult() {
    if (result_) PQclear(result_);
}

PgResult::PgResult(PgResult&& other) noexcept : result_(other.result_) {
    other.result_ = nullptr;
}

int PgResult::rows() const {
    return PQntuples(result_);
}

std::int64_t PgResult::changed() const {
    const char* text = PQcmdTuples(result_);
    std::int64_t n = 0;
    if (text && *text) std::from_chars(text, text + std::char_traits<char>::length(text), n);
    return n;
}

bool PgResult::isNull(int row, int column) const {
    return PQgetisnull(result_, row, column) != 0;
}

std::string PgResult::text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column),
                       static_cast<std::size_t>(PQgetlength(result_, row, column)));
}

std::optional<std::string> PgResult::optionalText(int row, int column) const {
    if (isNull(row, column)) return std::nullopt;
    return text(row, column);
}

std::int64_t PgResult::integer(int row, int column) const {
    const std::string value = text(row, column);
    std::int64_t n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error != std::errc() || end != value.data() + value.size())
        throw StorageError("database returned '" + value + "' where a whole number was expected");
    return n;
}

PgConnection::PgConnection(const std::string& url, int connectTimeoutSeconds) {
    // Later entries win, so a connect_timeout inside the URL overrides the default given first.
    const std::string timeout = std::to_string(connectTimeoutSeconds);
    const char* keywords[] = {"connect_timeout", "dbname", nullptr};
    const char* values[] = {timeout.c_str(), url.c_str(), nullptr};
    connection_ = PQconnectdbParams(keywords, values, 1);
    if (!connection_) throw PgError("cannot allocate a PostgreSQL connection", "", true);
    if (PQstatus(connection_) != CONNECTION_OK) {
        const std::string message = "cannot connect to PostgreSQL: " + trimmed(PQerrorMessage(connection_));
        PQfinish(connection_);
        connection_ = nullptr;
        throw PgError(message, "", true);
    }
    PQsetNoticeProcessor(connection_, ignoreNotice, nullptr);
}

PgConnection::~PgConnection() {
    if (connection_) PQfinish(connection_);
}

void PgConnection::fail(pg_result* result, std::string_view what) {
    // Copied before PQclear: the field points into the result.
    const char* field = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string state = field ? field : "";
    const std::string message = std::string(what) + ": " +
                                trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(connection_));
    const bool lost = PQstatus(connection_) != CONNECTION_OK;
    if (result) PQclear(result);
    throw PgError(message, state, lost);
}

void PgConnection::exec(const std::string& sql) {
    pg_result* result = PQexec(connection_, sql.c_str());
    const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(result, "PostgreSQL statement failed");
    PQclear(result);
}

PgResult PgConnection::run(const std::string& sql, const std::vector<PgParam>& params) {
    auto found = prepared_.find(sql);
    if (found == prepared_.end()) {
        const std::string name = "kd" + std::to_string(prepared_.size() + 1);
        pg_result* result = PQprepare(connection_, name.c_str(), sql.c_str(), 0, nullptr);
        if (!result || PQresultStatus(result) != PGRES_COMMAND_OK)
            fail(result, "cannot prepare PostgreSQL statement");
        PQclear(result);
        found = prepared_.emplace(sql, name).first;
    }
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const PgParam& param : params) {
        values.push_back(param.value ? param.value->data() : nullptr);
        lengths.push_back(param.value ? static_cast<int>(param.value->size()) : 0);
        formats.push_back(param.binary ? 1 : 0);
    }
    pg_result* result = PQexecPrepared(connection_, found->second.c_str(), static_cast<int>(params.size()),
                                       values.data(), lengths.data(), formats.data(), 0);
    const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(result, "PostgreSQL statement failed");
    return PgResult(result);
}

bool PgConnection::alive() {
    // A server that went away has closed the socket; reading it now tells, without a round trip.
    // The first read may only take the server's goodbye message; the second then sees the end of the
    // stream. An idle healthy connection has nothing to read, and both reads return at once.
    for (int read = 0; read < 2; ++read)
        if (PQstatus(connection_) != CONNECTION_OK || PQconsumeInput(connection_) == 0) return false;
    return PQstatus(connection_) == CONNECTION_OK;
}

} // namespace kd::backend::postgres
