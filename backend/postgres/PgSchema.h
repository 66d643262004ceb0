// Versioned schema of the PostgreSQL store, brought up to date when a server starts.
#pragma once

#include "backend/postgres/PgConnection.h"

namespace kd::backend::postgres {

/// Schema version this program writes.
int currentSchemaVersion();

/// Applies every migration above the version recorded in table kd_schema_version, in one transaction
/// under an advisory lock, so that servers starting together migrate once. Running it again is a
/// no-op; a database from a newer program throws StorageError.
void migrate(PgConnection& connection);

} // namespace kd::backend::postgres
