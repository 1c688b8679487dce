#include "accounts/sqlite_schema.h"

#include <string>

namespace quorvex {

namespace {

// kSteps[n] takes a file from version n to n + 1. A step is never edited once released: files
// in the field were written by it.
constexpr const char* kSteps[kSqliteSchemaVersion] = {
    // 0 -> 1: the accounts, the login failures of the lock-out and the registrations of the
    // per-address limit.
    R"sql(
CREATE TABLE accounts (
  id INTEGER PRIMARY KEY,
  handle TEXT NOT NULL,
  folded TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  charset TEXT NOT NULL DEFAULT 'auto' CHECK (charset IN ('auto', 'cp437', 'utf8')),
  first_call INTEGER,
  previous_call INTEGER,
  calls INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX accounts_folded ON accounts (folded);
CREATE TABLE login_failures (
  folded TEXT NOT NULL REFERENCES accounts (folded) ON DELETE CASCADE ON UPDATE CASCADE,
  at INTEGER NOT NULL
);
CREATE INDEX login_failures_folded_at ON login_failures (folded, at);
CREATE TABLE registrations (
  address TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX registrations_address_at ON registrations (address, at);
)sql",
    // 1 -> 2: visit ids, so a retried record counts once, and the door's callers per board.
    R"sql(
CREATE TABLE visit_ids (
  id TEXT PRIMARY KEY,
  began INTEGER NOT NULL
);
CREATE INDEX visit_ids_began ON visit_ids (began);
CREATE TABLE door_callers (
  board TEXT NOT NULL,
  folded TEXT NOT NULL,
  handle TEXT NOT NULL,
  first_call INTEGER NOT NULL,
  previous_call INTEGER NOT NULL,
  calls INTEGER NOT NULL,
  PRIMARY KEY (board, folded)
);
)sql",
    // 2 -> 3: password tries with the address they came from, reserved before the password is
    // checked, and the addresses each handle has logged in from.
    R"sql(
CREATE TABLE login_guesses (
  id INTEGER PRIMARY KEY,
  folded TEXT NOT NULL REFERENCES accounts (folded) ON DELETE CASCADE ON UPDATE CASCADE,
  address TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX login_guesses_folded_at ON login_guesses (folded, at);
INSERT INTO login_guesses (folded, address, at) SELECT folded, '', at FROM login_failures;
DROP TABLE login_failures;
CREATE TABLE login_addresses (
  folded TEXT NOT NULL REFERENCES accounts (folded) ON DELETE CASCADE ON UPDATE CASCADE,
  address TEXT NOT NULL,
  last_login INTEGER NOT NULL,
  PRIMARY KEY (folded, address)
);
)sql",
};

// The version pragma takes no parameter; these are the only texts it is ever given.
constexpr const char* kSetVersion[kSqliteSchemaVersion + 1] = {
    "PRAGMA user_version = 0", "PRAGMA user_version = 1", "PRAGMA user_version = 2",
    "PRAGMA user_version = 3"};

void refuseNewer(const SqliteConnection& connection, int version) {
  throw StoreError("user base " + connection.path + " has schema version " +
                   std::to_string(version) + ", which this program does not know (it knows " +
                   std::to_string(kSqliteSchemaVersion) +
                   " and earlier); it is left untouched: use the release that wrote it");
}

}  // namespace

int sqliteSchemaVersion(SqliteConnection& connection) {
  SqliteStatement version(connection, "PRAGMA user_version");
  return version.step() ? static_cast<int>(version.number(0)) : 0;
}

void requireKnownSqliteSchema(SqliteConnection& connection) {
  int version = sqliteSchemaVersion(connection);
  if (version < 0 || version > kSqliteSchemaVersion) refuseNewer(connection, version);
}

void migrateSqliteSchema(SqliteConnection& connection) {
  requireKnownSqliteSchema(connection);
  if (sqliteSchemaVersion(connection) == kSqliteSchemaVersion) return;
  WriteTransaction transaction(connection);
  // Another process may have migrated between the look and the lock.
  int version = sqliteSchemaVersion(connection);
  if (version < 0 || version > kSqliteSchemaVersion) refuseNewer(connection, version);
  for (int step = version; step < kSqliteSchemaVersion; ++step) {
    connection.execute(kSteps[step]);
  }
  connection.execute(kSetVersion[kSqliteSchemaVersion]);
  transaction.commit();
}

}  // namespace quorvex
