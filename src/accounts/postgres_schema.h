// The PostgreSQL store's schema: the same versions and steps as the SQLite file's, written in
// PostgreSQL's types, so both stores of one release hold the same things.
#pragma once

#include "accounts/postgres_connection.h"
#include "accounts/sqlite_schema.h"

namespace quorvex {

/// The schema version this program writes (the single row of schema_version).
inline constexpr int kPostgresSchemaVersion = kSqliteSchemaVersion;

/// Creates the schema in an empty database or migrates an older one, in one transaction that
/// other machines doing the same wait for; throws StoreError, changing nothing, when the
/// database's version is newer than this program's.
void migratePostgresSchema(PgConnection& connection, const std::string& uri);

}  // namespace quorvex
