// Thin owners of SQLite handles: a connection, a prepared statement with bound parameters,
// and a write transaction that rolls back unless committed. Failures throw StoreError.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "accounts/account_store.h"
#include "accounts/sqlite_library.h"

namespace quorvex {

struct SqliteConnection {
  SqliteConnection() = default;
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  /// Waits up to limit for another process's lock whenever the file is busy, retrying at short
  /// random intervals: SQLite's own busy timeout backs off to 100 ms, so under many writers a
  /// process that has waited longest is the one least likely to get the lock.
  void waitWhenBusy(std::chrono::milliseconds limit);
  /// Runs fixed SQL text without parameters (pragmas, schema steps, BEGIN).
  void execute(const char* sql);
  /// Throws StoreError with what, the database's message and the file's name.
  [[noreturn]] void fail(const std::string& what) const;

  sqlite3* db = nullptr;
  std::string path;
  std::chrono::milliseconds busyLimit{0};
  std::chrono::steady_clock::time_point busySince;
  std::minstd_rand busyJitter;
};

struct SqliteStatement {
  SqliteStatement(SqliteConnection& connection, const char* sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  /// Binds parameter index (from 1); returns *this so binds chain.
  SqliteStatement& bind(int index, std::string_view text);
  SqliteStatement& bind(int index, int64_t number);
  SqliteStatement& bind(int index, std::optional<int64_t> number);
  /// Steps once: true while a row is there.
  bool step();
  /// Runs a statement that returns no rows; the number of rows it changed.
  int run();

  std::string text(int column) const;
  int64_t number(int column) const;
  std::optional<int64_t> optionalNumber(int column) const;

  SqliteConnection& connection;
  sqlite3_stmt* statement = nullptr;
};

/// BEGIN IMMEDIATE: the write lock is taken at the start, where the busy timeout can wait for
/// it, never upgraded later, where SQLite would fail at once.
struct WriteTransaction {
  explicit WriteTransaction(SqliteConnection& connection);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  void commit();

  SqliteConnection& connection;
  bool done = false;
};

}  // namespace quorvex
