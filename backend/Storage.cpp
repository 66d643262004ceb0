// Choosing the store from a database URL.
#include "backend/Storage.h"

#include "backend/postgres/PgStorage.h"
#include "backend/sqlite/SqliteStorage.h"

namespace kd::backend {

std::unique_ptr<Storage> openStorage(std::string_view url) {
    constexpr std::string_view kSqlite = "sqlite:";
    if (url.starts_with(kSqlite)) {
        const std::string path(url.substr(kSqlite.size()));
        if (path.empty()) throw StorageError("database URL 'sqlite:' names no file");
        return std::make_unique<sqlite::SqliteStorage>(path);
    }
    if (url.starts_with("postgresql://") || url.starts_with("postgres://"))
        return std::make_unique<postgres::PgStorage>(std::string(url));
    // The URL may hold a password: name only its scheme.
    const std::size_t colon = url.find(':');
    const std::string scheme(colon == std::string_view::npos ? "(none)" : url.substr(0, colon));
    throw StorageError("unsupported database URL scheme '" + scheme +
                       "'; expected sqlite:PATH or postgresql://...");
}

} // namespace kd::backend
