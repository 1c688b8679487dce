/*
 * Chooses the store from the form of users: a PostgreSQL URI opens a database, anything else that
 * is not empty an SQLite file. A database given a spool is wrapped in a SpooledStore, which takes
 * ownership of both. Failures found here come back as null with error set.
 */
#include "accounts/account_store.h"

#include "accounts/postgres_connection.h"
#include "accounts/postgres_store.h"
#include "accounts/sodium_library.h"
#include "accounts/spooled_store.h"
#include "accounts/sqlite_store.h"

namespace quorvex {

const char* charsetName(Charset charset) {
  switch (charset) {
    case Charset::Cp437:
      return "cp437";
    case Charset::Utf8:
      return "utf8";
    case Charset::Auto:
      break;
  }
  return "auto";
}

std::optional<Charset> charsetNamed(std::string_view name) {
  // Searching through charsetName keeps both directions in agreement; an unknown name gives
  // nothing, not Auto.
  for (Charset charset : {Charset::Auto, Charset::Cp437, Charset::Utf8}) {
    if (name == charsetName(charset)) return charset;
  }
  return std::nullopt;
}

std::string newVisitId() {
  const Sodium& library = sodium();
  unsigned char bytes[16];
  library.randombytes_buf(bytes, sizeof bytes);
  // Two digits per byte plus the terminating zero: 16 bytes need 33 chars.
  char hex[2 * sizeof bytes + 1];
  library.sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

std::unique_ptr<AccountStore> openAccountStore(const std::string& users,
                                               const std::optional<std::string>& spool,
                                               std::string& error) {
  if (users.empty()) {
    error = "--users needs a file name or a postgresql:// URI";
    return nullptr;
  }
  if (!isPostgresUri(users)) {
    if (spool) {
      error = "--spool goes with a PostgreSQL store (--users postgresql://...)";
      return nullptr;
    }
    return SqliteStore::open(users, error);
  }
  std::unique_ptr<PostgresStore> database = PostgresStore::open(users, error);
  // Covers two cases: a failed open passes its null on, and a database without a spool is returned
  // unwrapped.
  if (!database || !spool) return database;
  std::unique_ptr<VisitSpool> visits = VisitSpool::open(*spool, error);
  // An unusable spool fails the whole open, and the database already opened is released on return.
  if (!visits) return nullptr;
  return std::make_unique<SpooledStore>(std::move(database), std::move(visits));
}

std::unique_ptr<AccountStore> openAccountStore(const std::string& users, std::string& error) {
  return openAccountStore(users, std::nullopt, error);
}

bool isPostgresUri(std::string_view users) {
  // The match is case-sensitive and needs the full prefix, so "postgres:/x" counts as a file name.
  return users.starts_with("postgresql://") || users.starts_with("postgres://");
}

}  // namespace quorvex
