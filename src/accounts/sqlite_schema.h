// The accounts' schema in a SQLite file: its version is the file's user_version.
#pragma once

#include "accounts/account_schema.h"
#include "accounts/sqlite_statement.h"

namespace quorvex {

/// The file's schema version.
int sqliteSchemaVersion(SqliteConnection& connection);

/// Throws StoreError when the file's schema version is one this program does not know.
void requireKnownSqliteSchema(SqliteConnection& connection);

/// Creates the schema in an empty file or migrates an older one, in one transaction; throws
/// StoreError, leaving the file as it was, when its version is newer than this program's.
void migrateSqliteSchema(SqliteConnection& connection);

}  // namespace quorvex
