#include "accounts/sqlite_library.h"

#include "accounts/account_store.h"
#include "runtime/runtime_library.h"

namespace quorvex {

#define QUORVEX_SQLITE_FIND(symbol) find(functions.symbol, #symbol);

std::unique_ptr<Sqlite> openSqlite(const char* file, std::string& problem) {
  RuntimeLibrary library{file, "libsqlite3-0", "a SQLite user base or visit spool"};
  return openRuntimeFunctions<Sqlite>(library, problem, [](Sqlite& functions, auto find) {
    QUORVEX_SQLITE_FUNCTIONS(QUORVEX_SQLITE_FIND)
  });
}

const Sqlite& sqlite() {
  static std::string problem;
  static const std::unique_ptr<Sqlite> functions = openSqlite(kSqliteFile, problem);
  if (!functions) throw StoreError(problem);
  return *functions;
}

}  // namespace quorvex
