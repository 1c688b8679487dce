/*
 * Wraps SQLite's C interface so that destructors release the handles and errors surface as
 * StoreError. Opening a connection installs a busy handler before the caller's prepare step runs.
 * Two layers then deal with a locked file: the handler pauses inside a single SQLite call, and
 * runWaitingUpTo repeats a whole piece of work when a call still reports busy. The busy flag that
 * fail puts on StoreError links the two. A connection must outlive the statements and transactions
 * that refer to it.
 */
#include "accounts/sqlite_statement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace quorvex {

// An existing file keeps its contents and mode, since 0600 applies only when O_CREAT makes a new
// one. Call this before the process opens the same file through SQLite: closing any descriptor
// drops the POSIX locks the process holds on that file.
std::optional<std::string> createPrivately(const std::string& path, std::string_view kind) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::string(kind) + " " + path + ": cannot open: " + std::strerror(errno);
  ::close(fd);
  return std::nullopt;
}

SqliteConnection::~SqliteConnection() {
  if (db_ != nullptr) sqlite().sqlite3_close_v2(db_);
}

void SqliteConnection::open(const std::string& path,
                            const std::function<void(SqliteConnection&)>& prepare) {
  path_ = path;
  if (sqlite().sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    fail("cannot open");
  }
  sqlite().sqlite3_extended_result_codes(db_, 1);
  waitWhenBusy(kSqliteBusyWait);
  runWaitingUpTo(kSqliteBusyWait, [&] { prepare(*this); });
}

int SqliteConnection::retryWhileBusy(void* context, int attempt) {
  auto& connection = *static_cast<SqliteConnection*>(context);
  auto now = std::chrono::steady_clock::now();
  if (attempt == 0) connection.busySince_ = now;
  if (now - connection.busySince_ >= connection.busyLimit_) return 0;
  // Short, random pauses: a lock held for a few milliseconds goes to one of the waiters soon.
  int longest = attempt < 3 ? 1 << attempt : 8;
  // The upper end grows 1, 2, 4, then 8 ms: attempt 1 sleeps between 0.25 and 2 ms, attempt 7
  // between 0.25 and 8 ms.
  std::uniform_int_distribution<int> pause(250, longest * 1000);
  std::this_thread::sleep_for(std::chrono::microseconds(pause(connection.busyJitter_)));
  return 1;
}

void SqliteConnection::waitWhenBusy(std::chrono::milliseconds limit) {
  busyLimit_ = limit;
  busyJitter_.seed(
      static_cast<unsigned>(getpid()) ^
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  sqlite().sqlite3_busy_handler(db_, retryWhileBusy, this);
}

// The work may run several times, so it must leave nothing behind when it throws. The deadline is
// looked at only between attempts: with a limit of 120 s, an attempt begun at 119 s may still wait
// its own 120 s in the busy handler.
void SqliteConnection::runWaitingUpTo(std::chrono::milliseconds limit,
                                      const std::function<void()>& work) {
  // Every other statement waits the caller-facing time again, however work ends.
  struct RestoreWait {
    std::chrono::milliseconds& wait;
    ~RestoreWait() { wait = kSqliteBusyWait; }
  } restore{busyLimit_};
  busyLimit_ = limit;
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    try {
      work();
      return;
    } catch (const StoreError& failure) {
      if (!failure.busy || std::chrono::steady_clock::now() >= deadline) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void SqliteConnection::execute(const char* sql) {
  if (sqlite().sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    fail("cannot update");
}

void SqliteConnection::fail(const std::string& what) const {
  std::string message = db_ != nullptr ? sqlite().sqlite3_errmsg(db_) : "out of memory";
  // Extended codes keep the primary code in their low byte: 517, a busy snapshot, masked with 0xff
  // gives 5, which is SQLITE_BUSY, so it is retried as well.
  int code = db_ != nullptr ? sqlite().sqlite3_errcode(db_) & 0xff : SQLITE_NOMEM;
  throw StoreError("user base " + path_ + ": " + what + ": " + message,
                   code == SQLITE_BUSY || code == SQLITE_LOCKED);
}

SqliteStatement::SqliteStatement(SqliteConnection& connection, const char* sql)
    : connection_(connection) {
  if (sqlite().sqlite3_prepare_v2(connection.handle(), sql, -1, &statement_, nullptr) !=
      SQLITE_OK) {
    connection.fail("cannot read");
  }
}

SqliteStatement::~SqliteStatement() {
  sqlite().sqlite3_finalize(statement_);
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as a folded handle may die
  // right after the bind.
  if (sqlite().sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT) != SQLITE_OK) {
    connection_.fail("cannot read");
  }
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, int64_t number) {
  if (sqlite().sqlite3_bind_int64(statement_, index, number) != SQLITE_OK)
    connection_.fail("cannot read");
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::optional<int64_t> number) {
  int status = number ? sqlite().sqlite3_bind_int64(statement_, index, *number)
                      : sqlite().sqlite3_bind_null(statement_, index);
  if (status != SQLITE_OK) connection_.fail("cannot read");
  return *this;
}

bool SqliteStatement::step() {
  int status = sqlite().sqlite3_step(statement_);
  if (status == SQLITE_ROW) return true;
  if (status == SQLITE_DONE) return false;
  int primary = status & 0xff;
  connection_.fail(primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? "busy for too long"
                                                                      : "cannot read or write");
}

int SqliteStatement::run() {
  while (step()) {
  }
  // A row an UPDATE matches counts even if its value stays the same, while an insert skipped by ON
  // CONFLICT DO NOTHING counts 0; the store reads that 0 as already present.
  return sqlite().sqlite3_changes(connection_.handle());
}

std::string SqliteStatement::text(int column) const {
  const unsigned char* value = sqlite().sqlite3_column_text(statement_, column);
  if (value == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(value),
                     static_cast<size_t>(sqlite().sqlite3_column_bytes(statement_, column)));
}

int64_t SqliteStatement::number(int column) const {
  return sqlite().sqlite3_column_int64(statement_, column);
}

std::optional<int64_t> SqliteStatement::optionalNumber(int column) const {
  if (sqlite().sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
  return sqlite().sqlite3_column_int64(statement_, column);
}

WriteTransaction::WriteTransaction(SqliteConnection& connection) : connection_(connection) {
  connection_.execute("BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction() {
  if (!done_) sqlite().sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::commit() {
  connection_.execute("COMMIT");
  // Set only after COMMIT succeeds, so the destructor still rolls back a commit that failed.
  done_ = true;
}

}  // namespace quorvex
