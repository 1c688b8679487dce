// Thin owners of SQLite handles: a connection to a file shared by many processes, a prepared
// statement with bound parameters, and a write transaction that rolls back unless committed.
// Failures throw StoreError.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "accounts/account_store.h"
#include "accounts/sqlite_library.h"

namespace quorvex {

/// How long a statement waits for another process's write before the file counts as busy: on a
/// loaded machine 200 nodes logging in at once queue for the lock for many seconds, and a caller
/// turned away then reads that the user base is down; two waits still fit in a login's minute.
inline constexpr std::chrono::milliseconds kSqliteBusyWait{20000};
/// How long the record of a finished visit waits for the file instead: no caller waits on it,
/// and a SQLite store has no spool, so a record given up is a visit lost.
inline constexpr std::chrono::milliseconds kSqliteVisitWait{120000};

/// Makes path with owner-only access before SQLite sees it, so it is never readable by others,
/// not even for a moment (SQLite gives its -wal and -shm files the same mode); why not, with
/// kind ("user base", "spool") and path in front, or nothing.
std::optional<std::string> createPrivately(const std::string& path, std::string_view kind);

class SqliteConnection {
 public:
  SqliteConnection() = default;
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  /// Opens the existing file path, waiting up to kSqliteBusyWait whenever another process holds
  /// it, and runs prepare (journal mode, schema): while another process prepares a new file,
  /// SQLite may answer busy without waiting, so prepare is tried again until kSqliteBusyWait.
  void open(const std::string& path, const std::function<void(SqliteConnection&)>& prepare);
  /// Runs work (one whole transaction, rolled back when it throws) waiting up to limit instead
  /// of kSqliteBusyWait for the file, and again while it still finds the file busy before limit.
  void runWaitingUpTo(std::chrono::milliseconds limit, const std::function<void()>& work);
  /// Runs fixed SQL text without parameters (pragmas, schema steps, BEGIN).
  void execute(const char* sql);
  /// Throws StoreError with what, the database's message and the file's name.
  [[noreturn]] void fail(const std::string& what) const;
  /// The file's name, for messages.
  const std::string& path() const { return path_; }
  /// SQLite's handle, for the statements prepared on it.
  sqlite3* handle() const { return db_; }

 private:
  /// SQLite's busy callback: true (go on trying) until the connection's limit has passed.
  static int retryWhileBusy(void* context, int attempt);
  /// Waits up to limit for another process's lock whenever the file is busy, retrying at short
  /// random intervals: SQLite's own busy timeout backs off to 100 ms, so under many writers a
  /// process that has waited longest is the one least likely to get the lock.
  void waitWhenBusy(std::chrono::milliseconds limit);

  sqlite3* db_ = nullptr;
  std::string path_;
  std::chrono::milliseconds busyLimit_{0};
  std::chrono::steady_clock::time_point busySince_;
  std::minstd_rand busyJitter_;
};

class SqliteStatement {
 public:
  /// Prepares sql on connection.
  SqliteStatement(SqliteConnection& connection, const char* sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  /// Binds parameter index (from 1); returns *this so binds chain.
  SqliteStatement& bind(int index, std::string_view text);
  /// Binds a number to parameter index.
  SqliteStatement& bind(int index, int64_t number);
  /// Binds a number, or NULL for none, to parameter index.
  SqliteStatement& bind(int index, std::optional<int64_t> number);
  /// Steps once: true while a row is there.
  bool step();
  /// Runs a statement that returns no rows; the number of rows it changed.
  int run();

  /// The current row's column as text.
  std::string text(int column) const;
  /// The current row's column as a number.
  int64_t number(int column) const;
  /// The current row's column as a number; none for NULL.
  std::optional<int64_t> optionalNumber(int column) const;

 private:
  SqliteConnection& connection_;
  sqlite3_stmt* statement_ = nullptr;
};

/// BEGIN IMMEDIATE: the write lock is taken at the start, where the busy timeout can wait for
/// it, never upgraded later, where SQLite would fail at once.
class WriteTransaction {
 public:
  explicit WriteTransaction(SqliteConnection& connection);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  /// Commits: from here on the destructor leaves the work in place.
  void commit();

 private:
  SqliteConnection& connection_;
  bool done_ = false;
};

}  // namespace quorvex
