// A SQLite account store in a temporary directory, a PostgreSQL one on a private server, and
// the quorvex program run with standard input from a pipe, for the account tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accounts/sqlite_store.h"
#include "support/test_support.h"

namespace quorvex::testing {

/// A store file in a fresh directory; open() gives a connection of its own each time, as
/// each node process has.
struct StoreFixture {
  std::unique_ptr<SqliteStore> open() const;

  TempDir dir;
  std::string path = dir.path + "/users.db";
};

/// A PostgreSQL store in a fresh database of the test's private server; open() gives a store
/// of its own each time, as each node process has.
struct PostgresFixture {
  PostgresFixture();
  std::unique_ptr<AccountStore> open() const;

  std::string uri;
};

/// SQLite's own verdict on the database file at path: "ok" when it is whole.
std::string sqliteIntegrity(const std::string& path);

/// Runs work(child) in children processes released at the same moment; each must return true.
void runTogether(int children, const std::function<bool(int)>& work);

/// What a run of quorvex printed and its exit status.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

/// Runs quorvex with arguments, input on standard input through a pipe.
ProgramRun runWithInput(const std::vector<std::string>& arguments, const std::string& input);

}  // namespace quorvex::testing
