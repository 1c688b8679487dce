// A private PostgreSQL server for the account tests: its own data directory in a temporary
// folder owned by an unprivileged user, a free loopback port, max_connections = 50, and the
// board connecting as a role that is no superuser, its password only in a .pgpass file.
// The server goes down with the test whatever happens: the destructor stops it, an exit
// handler stops any left, and the kernel sends it SIGQUIT if the test process dies.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace quorvex::testing {

/// The directory with initdb and postgres, or nothing when PostgreSQL is not installed.
std::optional<std::string> postgresBinDirectory();

class PostgresServer {
 public:
  /// Makes and starts a server; throws std::runtime_error when it cannot.
  PostgresServer();
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  /// The server shared by the tests that do not stop it, made on first use.
  static PostgresServer& shared();

  /// A fresh, empty database owned by the board's role; its connection URI.
  std::string newDatabase();
  /// Stops the server at once, as a crash would (SIGQUIT: immediate shutdown).
  void stop();
  /// Starts it again on the same port and data.
  void start();
  /// Freezes or thaws the postmaster: connections are taken by the kernel, never answered.
  void freeze();
  void thaw();

  /// Runs sql with params as the superuser on database; the first value of the first row.
  std::string adminQuery(const std::string& database, const std::string& sql,
                         const std::vector<std::string>& params = {});

  int port = 0;

 private:
  TempDir dir_;
  std::string bin_;
  std::string data_;
  std::string sockets_;
  pid_t pid_ = -1;
  int databases_ = 0;
};

}  // namespace quorvex::testing
