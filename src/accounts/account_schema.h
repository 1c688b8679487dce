// The accounts' schema, written once for every store: one step per version, in SQL whose few
// type names each database fills in, and the one order in which a store is brought up to date,
// so a store written by an earlier release is migrated in place without losing an account.
#pragma once

#include <string>

namespace quorvex {

/// The schema version this program writes.
inline constexpr int kSchemaVersion = 3;

/// The type names the steps leave to each database.
struct SqlDialect {
  const char* integer;  // a 64-bit integer column
  const char* rowId;    // a primary key the database numbers itself
  const char* bytes;    // text kept in whatever code page it came in (door names)
};

/// The SQL that takes a schema from version from to from + 1 in dialect's types.
std::string schemaStep(int from, const SqlDialect& dialect);

/// What one store does during a migration; migrateSchema decides when.
struct SchemaStore {
  virtual ~SchemaStore() = default;

  /// The stored schema version; 0 for an empty store.
  virtual int version() = 0;
  /// Begins the migration's one transaction, which every other process migrating waits for.
  virtual void begin() = 0;
  /// Runs one step's SQL text in the transaction.
  virtual void run(const std::string& sql) = 0;
  /// Writes to as the stored version in place of from, in the transaction.
  virtual void setVersion(int from, int to) = 0;
  /// Commits the transaction; a failure before leaves the store as it was.
  virtual void commit() = 0;
};

/// Throws StoreError when version is one this program does not know; store names it.
void requireKnownSchema(int version, const std::string& store);

/// Creates the schema in an empty store or migrates an older one in one transaction, looking at
/// the version again once it holds the lock (another process may have migrated meanwhile).
/// Throws StoreError, changing nothing, when the version is newer than this program's.
void migrateSchema(SchemaStore& schema, const SqlDialect& dialect, const std::string& store);

}  // namespace quorvex
