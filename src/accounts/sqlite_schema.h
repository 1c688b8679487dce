// The SQLite store's schema, one step per version, so a file written by an earlier release is
// brought up to date in place without losing an account.
#pragma once

#include "accounts/sqlite_statement.h"

namespace quorvex {

/// The schema version this program writes (PRAGMA user_version).
inline constexpr int kSqliteSchemaVersion = 3;

/// The file's schema version.
int sqliteSchemaVersion(SqliteConnection& connection);

/// Throws StoreError when the file's schema version is one this program does not know.
void requireKnownSqliteSchema(SqliteConnection& connection);

/// Creates the schema in an empty file or migrates an older one, in one transaction; throws
/// StoreError, leaving the file as it was, when its version is newer than this program's.
void migrateSqliteSchema(SqliteConnection& connection);

}  // namespace quorvex
