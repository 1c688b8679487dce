#include "accounts/account_schema.h"

#include <string_view>
#include <utility>

#include "accounts/account_store.h"

namespace quorvex {

namespace {

// kSteps[n] takes a store from version n to n + 1. A step is never edited once released: stores
// in the field were written by it. {integer}, {row id} and {bytes} are the dialect's types.
constexpr const char* kSteps[kSchemaVersion] = {
    // 0 -> 1: the accounts, the login failures of the lock-out and the registrations of the
    // per-address limit.
    R"sql(
CREATE TABLE accounts (
  id {row id},
  handle TEXT NOT NULL,
  folded TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  charset TEXT NOT NULL DEFAULT 'auto' CHECK (charset IN ('auto', 'cp437', 'utf8')),
  first_call {integer},
  previous_call {integer},
  calls {integer} NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX accounts_folded ON accounts (folded);
CREATE TABLE login_failures (
  folded TEXT NOT NULL REFERENCES accounts (folded) ON DELETE CASCADE ON UPDATE CASCADE,
  at {integer} NOT NULL
);
CREATE INDEX login_failures_folded_at ON login_failures (folded, at);
CREATE TABLE registrations (
  address TEXT NOT NULL,
  at {integer} NOT NULL
);
CREATE INDEX registrations_address_at ON registrations (address, at);
)sql",
    // 1 -> 2: visit ids, so a retried record counts once, and the door's callers per board.
    R"sql(
CREATE TABLE visit_ids (
  id TEXT PRIMARY KEY,
  began {integer} NOT NULL
);
CREATE INDEX visit_ids_began ON visit_ids (began);
CREATE TABLE door_callers (
  board {bytes} NOT NULL,
  folded {bytes} NOT NULL,
  handle {bytes} NOT NULL,
  first_call {integer} NOT NULL,
  previous_call {integer} NOT NULL,
  calls {integer} NOT NULL,
  PRIMARY KEY (board, folded)
);
)sql",
    // 2 -> 3: password tries with the address they came from, reserved before the password is
    // checked, and the addresses each handle has logged in from.
    R"sql(
CREATE TABLE login_guesses (
  id {row id},
  folded TEXT NOT NULL REFERENCES accounts (folded) ON DELETE CASCADE ON UPDATE CASCADE,
  address TEXT NOT NULL,
  at {integer} NOT NULL
);
CREATE INDEX login_guesses_folded_at ON login_guesses (folded, at);
INSERT INTO login_guesses (folded, address, at) SELECT folded, '', at FROM login_failures;
DROP TABLE login_failures;
CREATE TABLE login_addresses (
  folded TEXT NOT NULL REFERENCES accounts (folded) ON DELETE CASCADE ON UPDATE CASCADE,
  address TEXT NOT NULL,
  last_login {integer} NOT NULL,
  PRIMARY KEY (folded, address)
);
)sql",
};

/// text with every {name} of the dialect replaced by the dialect's type.
std::string inDialect(std::string text, const SqlDialect& dialect) {
  const std::pair<std::string_view, const char*> words[] = {
      {"{integer}", dialect.integer}, {"{row id}", dialect.rowId}, {"{bytes}", dialect.bytes}};
  for (const auto& [word, type] : words) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at)) {
      text.replace(at, word.size(), type);
      at += std::string_view(type).size();
    }
  }
  return text;
}

}  // namespace

std::string schemaStep(int from, const SqlDialect& dialect) {
  return inDialect(kSteps[from], dialect);
}

void requireKnownSchema(int version, const std::string& store) {
  if (version >= 0 && version <= kSchemaVersion) return;
  throw StoreError("user base " + store + " has schema version " + std::to_string(version) +
                   ", which this program does not know (it knows " +
                   std::to_string(kSchemaVersion) +
                   " and earlier); it is left untouched: use the release that wrote it");
}

void migrateSchema(SchemaStore& schema, const SqlDialect& dialect, const std::string& store) {
  int version = schema.version();
  requireKnownSchema(version, store);
  if (version == kSchemaVersion) return;
  schema.begin();
  // Another process may have migrated between the look and the lock.
  version = schema.version();
  requireKnownSchema(version, store);
  if (version == kSchemaVersion) return;
  for (int step = version; step < kSchemaVersion; ++step) schema.run(schemaStep(step, dialect));
  schema.setVersion(version, kSchemaVersion);
  schema.commit();
}

}  // namespace quorvex
