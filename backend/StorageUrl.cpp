// Choosing the store from a database URL.
#include "backend/Api.h"
#include "backend/sqlite/SqliteStorage.h"

namespace kd::backend {

std::unique_ptr<Storage> openStorage(std::string_view url) {
    constexpr std::string_view kSqlite = "sqlite:";
    if (url.starts_with(kSqlite)) {
        // The rest is taken verbatim, with no URL decoding: "sqlite:data/kd.db" gives the path
        // data/kd.db.
        const std::string path(url.substr(kSqlite.size()));
        // SQLite itself takes an empty file name as a temporary database, deleted on close.
        if (path.empty()) throw StorageError("database URL 'sqlite:' names no file");
        return std::make_unique<sqlite::SqliteStorage>(path);
    }
    // Both libpq spellings are matched, case-sensitively, only to be refused with their own
    // reason.
    if (url.starts_with("postgresql://") || url.starts_with("postgres://"))
        throw StorageError("PostgreSQL storage is not available in this build; use sqlite:PATH");
    throw StorageError("unsupported database URL '" + std::string(url) + "'; expected sqlite:PATH");
}

} // namespace kd::backend
