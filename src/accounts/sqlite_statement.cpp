#include "accounts/sqlite_statement.h"

#include <unistd.h>

#include <thread>

namespace quorvex {

SqliteConnection::~SqliteConnection() {
  if (db != nullptr) sqlite().sqlite3_close_v2(db);
}

namespace {

/// SQLite's busy callback: true (go on trying) until the connection's limit has passed.
int retryWhileBusy(void* context, int attempt) {
  auto& connection = *static_cast<SqliteConnection*>(context);
  auto now = std::chrono::steady_clock::now();
  if (attempt == 0) connection.busySince = now;
  if (now - connection.busySince >= connection.busyLimit) return 0;
  // Short, random pauses: a lock held for a few milliseconds goes to one of the waiters soon.
  int longest = attempt < 3 ? 1 << attempt : 8;
  std::uniform_int_distribution<int> pause(250, longest * 1000);
  std::this_thread::sleep_for(std::chrono::microseconds(pause(connection.busyJitter)));
  return 1;
}

}  // namespace

void SqliteConnection::waitWhenBusy(std::chrono::milliseconds limit) {
  busyLimit = limit;
  busyJitter.seed(
      static_cast<unsigned>(getpid()) ^
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  sqlite().sqlite3_busy_handler(db, retryWhileBusy, this);
}

void SqliteConnection::execute(const char* sql) {
  if (sqlite().sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("cannot update");
}

void SqliteConnection::fail(const std::string& what) const {
  std::string message = db != nullptr ? sqlite().sqlite3_errmsg(db) : "out of memory";
  int code = db != nullptr ? sqlite().sqlite3_errcode(db) & 0xff : SQLITE_NOMEM;
  throw StoreError("user base " + path + ": " + what + ": " + message,
                   code == SQLITE_BUSY || code == SQLITE_LOCKED);
}

SqliteStatement::SqliteStatement(SqliteConnection& connection, const char* sql)
    : connection(connection) {
  if (sqlite().sqlite3_prepare_v2(connection.db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    connection.fail("cannot read");
  }
}

SqliteStatement::~SqliteStatement() {
  sqlite().sqlite3_finalize(statement);
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
  if (sqlite().sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT) != SQLITE_OK) {
    connection.fail("cannot read");
  }
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, int64_t number) {
  if (sqlite().sqlite3_bind_int64(statement, index, number) != SQLITE_OK)
    connection.fail("cannot read");
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::optional<int64_t> number) {
  int status = number ? sqlite().sqlite3_bind_int64(statement, index, *number)
                      : sqlite().sqlite3_bind_null(statement, index);
  if (status != SQLITE_OK) connection.fail("cannot read");
  return *this;
}

bool SqliteStatement::step() {
  int status = sqlite().sqlite3_step(statement);
  if (status == SQLITE_ROW) return true;
  if (status == SQLITE_DONE) return false;
  int primary = status & 0xff;
  connection.fail(primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? "busy for too long"
                                                                     : "cannot read or write");
}

int SqliteStatement::run() {
  while (step()) {
  }
  return sqlite().sqlite3_changes(connection.db);
}

std::string SqliteStatement::text(int column) const {
  const unsigned char* value = sqlite().sqlite3_column_text(statement, column);
  if (value == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(value),
                     static_cast<size_t>(sqlite().sqlite3_column_bytes(statement, column)));
}

int64_t SqliteStatement::number(int column) const {
  return sqlite().sqlite3_column_int64(statement, column);
}

std::optional<int64_t> SqliteStatement::optionalNumber(int column) const {
  if (sqlite().sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
  return sqlite().sqlite3_column_int64(statement, column);
}

WriteTransaction::WriteTransaction(SqliteConnection& connection) : connection(connection) {
  connection.execute("BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction() {
  if (!done) sqlite().sqlite3_exec(connection.db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::commit() {
  connection.execute("COMMIT");
  done = true;
}

}  // namespace quorvex
