// Versioned schema of the SQLite store, brought up to date when a database is opened.
#pragma once

#include "backend/sqlite/SqliteDb.h"

namespace kd::backend::sqlite {

/// A database written by a newer program (its schema version is above this program's): kept as it is.
class NewerSchemaError : public StorageError {
public:
    using StorageError::StorageError;
};

/// Schema version this program writes.
int currentSchemaVersion();

/// Applies every migration above the database's `user_version`, each in its own transaction.
/// Running it again is a no-op; a database from a newer program throws NewerSchemaError.
void migrate(Connection& connection);

} // namespace kd::backend::sqlite
