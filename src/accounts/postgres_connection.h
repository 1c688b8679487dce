// One short-lived libpq connection with a deadline on everything it does: the board connects
// for a lookup or a record and closes again, so a server with few connection slots serves many
// nodes, and a server that does not answer within kPostgresDeadline counts as down.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/account_store.h"
#include "accounts/libpq_library.h"

namespace quorvex {

/// How long a connection attempt, or one statement, may take before the database counts as down.
inline constexpr std::chrono::seconds kPostgresDeadline{5};

/// Why uri cannot be used (not a connection URI, a password written into it), or nothing.
std::optional<std::string> postgresUriProblem(const std::string& uri);

/// One statement parameter, sent with its type so the server never has to guess.
struct PgParam {
  static PgParam text(std::string_view value) { return {std::string(value), kText}; }
  static PgParam bytes(std::string_view value) { return {std::string(value), kBytes}; }
  static PgParam number(int64_t value) { return {std::to_string(value), kNumber}; }
  static PgParam optionalNumber(std::optional<int64_t> value);

  static constexpr unsigned kText = 25, kBytes = 17, kNumber = 20;  // the types' oids
  std::string value;
  unsigned type = kText;
  bool null = false;
};

class PgResult;

/// One row of a result, read by column number.
struct PgRow {
  /// The column's value as it came.
  std::string text(int column) const;
  /// The column's value as a number.
  int64_t number(int column) const;
  /// The column's number; none for NULL.
  std::optional<int64_t> optionalNumber(int column) const;

  const PgResult& result;
  int row;
};

/// A statement's result rows, text columns.
class PgResult {
 public:
  explicit PgResult(PGresult* result);

  /// True for a statement that succeeded.
  bool ok() const;
  /// True for a statement the server refused.
  bool failed() const { return !empty() && !ok(); }
  /// True when no result came at all (the connection failed before one).
  bool empty() const { return result_ == nullptr; }
  /// Why the server refused the statement.
  std::string errorMessage() const;

  /// How many rows the statement returned.
  int rows() const;
  /// The number of rows an INSERT, UPDATE or DELETE changed.
  int64_t changed() const;
  /// One row, read by column number.
  PgRow row(int row) const { return PgRow{*this, row}; }
  /// The value at row and column as it came.
  std::string text(int row, int column) const;
  /// True when the value at row and column is NULL.
  bool isNull(int row, int column) const;
  /// The value at row and column as a number.
  int64_t number(int row, int column) const;
  /// The value at row and column as a number; none for NULL.
  std::optional<int64_t> optionalNumber(int row, int column) const;

 private:
  std::unique_ptr<PGresult, void (*)(PGresult*)> result_;
};

/// One connection to the server, closed when destroyed.
class PgConnection {
 public:
  /// Connects to uri within kPostgresDeadline, trying again while the server has no free slot
  /// (SQLSTATE 53300) or is starting up; throws StoreError when it does not get in.
  explicit PgConnection(const std::string& uri);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  /// Runs one parameterised statement within kPostgresDeadline; throws StoreError on failure.
  PgResult run(const char* sql, std::initializer_list<PgParam> params = {});
  /// Runs fixed SQL text of one or more statements without parameters (schema steps).
  void execute(const char* sql);
  /// False once the connection is lost or timed out: nothing more is sent on it.
  bool usable() const { return conn_ != nullptr; }

 private:
  /// Waits until the socket is ready for events or the deadline passes; false on the deadline.
  bool waitFor(short events, std::chrono::steady_clock::time_point deadline) const;
  /// Sends what send sends and waits for the answer within kPostgresDeadline.
  template <typename Send>
  PgResult exchange(Send send);
  /// Gives the connection up: the server rolls back whatever it had open.
  void drop();
  /// Throws StoreError with what and the server's or library's message.
  [[noreturn]] void fail(const std::string& what, const std::string& message) const;

  std::string uri_;
  PGconn* conn_ = nullptr;
};

/// BEGIN on construction, ROLLBACK unless committed.
class PgTransaction {
 public:
  explicit PgTransaction(PgConnection& connection);
  ~PgTransaction();
  PgTransaction(const PgTransaction&) = delete;
  PgTransaction& operator=(const PgTransaction&) = delete;

  /// Commits: from here on the destructor leaves the work in place.
  void commit();

 private:
  PgConnection& connection_;
  bool done_ = false;
};

}  // namespace quorvex
