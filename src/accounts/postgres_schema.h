// The accounts' schema in a PostgreSQL database: its version is the single row of
// schema_version, and machines migrating at once take turns through an advisory lock.
#pragma once

#include <string>

#include "accounts/account_schema.h"
#include "accounts/postgres_connection.h"

namespace quorvex {

/// Creates the schema in an empty database or migrates an older one, in one transaction that
/// other machines doing the same wait for; throws StoreError, changing nothing, when the
/// database's version is newer than this program's.
void migratePostgresSchema(PgConnection& connection, const std::string& uri);

}  // namespace quorvex
