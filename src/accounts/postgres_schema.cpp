#include "accounts/postgres_schema.h"

#include <string>

namespace quorvex {

namespace {

// The advisory lock every migrating machine takes first; the store's other locks use other keys.
constexpr int64_t kSchemaLock = 0x71756f7276657801;  // "quorvex" and 1

// kSteps[n] takes a database from version n to n + 1, as the SQLite steps do with the same
// numbers. A step is never edited once released: databases in the field were written by it.
// Door names are bytes: boards write them in their own code page.
constexpr const char* kSteps[kPostgresSchemaVersion] = {
    // 0 -> 1: the accounts, the login failures of the lock-out and the registrations of the
    // per-address limit.
    R"sql(
CREATE TABLE accounts (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  handle TEXT NOT NULL,
  folded TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  charset TEXT NOT NULL DEFAULT 'auto' CHECK (charset IN ('auto', 'cp437', 'utf8')),
  first_call BIGINT,
  previous_call BIGINT,
  calls BIGINT NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX accounts_folded ON accounts (folded);
CREATE TABLE login_failures (
  folded TEXT NOT NULL REFERENCES accounts (folded) ON DELETE CASCADE ON UPDATE CASCADE,
  at BIGINT NOT NULL
);
CREATE INDEX login_failures_folded_at ON login_failures (folded, at);
CREATE TABLE registrations (
  address TEXT NOT NULL,
  at BIGINT NOT NULL
);
CREATE INDEX registrations_address_at ON registrations (address, at);
)sql",
    // 1 -> 2: visit ids, so a retried record counts once, and the door's callers per board.
    R"sql(
CREATE TABLE visit_ids (
  id TEXT PRIMARY KEY,
  began BIGINT NOT NULL
);
CREATE INDEX visit_ids_began ON visit_ids (began);
CREATE TABLE door_callers (
  board BYTEA NOT NULL,
  folded BYTEA NOT NULL,
  handle BYTEA NOT NULL,
  first_call BIGINT NOT NULL,
  previous_call BIGINT NOT NULL,
  calls BIGINT NOT NULL,
  PRIMARY KEY (board, folded)
);
)sql",
    // 2 -> 3: password tries with the address they came from, reserved before the password is
    // checked, and the addresses each handle has logged in from.
    R"sql(
CREATE TABLE login_guesses (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  folded TEXT NOT NULL REFERENCES accounts (folded) ON DELETE CASCADE ON UPDATE CASCADE,
  address TEXT NOT NULL,
  at BIGINT NOT NULL
);
CREATE INDEX login_guesses_folded_at ON login_guesses (folded, at);
INSERT INTO login_guesses (folded, address, at) SELECT folded, '', at FROM login_failures;
DROP TABLE login_failures;
CREATE TABLE login_addresses (
  folded TEXT NOT NULL REFERENCES accounts (folded) ON DELETE CASCADE ON UPDATE CASCADE,
  address TEXT NOT NULL,
  last_login BIGINT NOT NULL,
  PRIMARY KEY (folded, address)
);
)sql",
};

/// The database's schema version; 0 for an empty one.
int schemaVersion(PgConnection& connection) {
  // Read from the catalogue with this statement's snapshot: a name lookup may answer from the
  // session's cache, stale after waiting for another machine's migration.
  PgResult table = connection.run(
      "SELECT count(*) FROM pg_catalog.pg_class c "
      "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
      "WHERE c.relname = 'schema_version' AND n.nspname = current_schema()");
  if (table.number(0, 0) == 0) return 0;
  PgResult version = connection.run("SELECT max(version) FROM schema_version");
  return static_cast<int>(version.optionalNumber(0, 0).value_or(0));
}

void requireKnown(int version, const std::string& uri) {
  if (version >= 0 && version <= kPostgresSchemaVersion) return;
  throw StoreError("user base " + uri + " has schema version " + std::to_string(version) +
                   ", which this program does not know (it knows " +
                   std::to_string(kPostgresSchemaVersion) +
                   " and earlier); it is left untouched: use the release that wrote it");
}

}  // namespace

void migratePostgresSchema(PgConnection& connection, const std::string& uri) {
  int version = schemaVersion(connection);
  requireKnown(version, uri);
  if (version == kPostgresSchemaVersion) return;
  PgTransaction transaction(connection);
  connection.run("SELECT pg_advisory_xact_lock($1)", {PgParam::number(kSchemaLock)});
  // Another machine may have migrated between the look and the lock.
  version = schemaVersion(connection);
  requireKnown(version, uri);
  if (version == kPostgresSchemaVersion) return;
  if (version == 0) connection.run("CREATE TABLE schema_version (version INTEGER NOT NULL)");
  for (int step = version; step < kPostgresSchemaVersion; ++step) connection.execute(kSteps[step]);
  connection.run("DELETE FROM schema_version");
  connection.run("INSERT INTO schema_version (version) VALUES ($1)",
                 {PgParam::number(kPostgresSchemaVersion)});
  transaction.commit();
}

}  // namespace quorvex
