/*
 * Opens SQLite's functions at run time and shares one set of them with all callers.
 */
#include "accounts/sqlite_library.h"

#include "accounts/account_store.h"

namespace quorvex {

std::unique_ptr<Sqlite> openSqlite(const char* file, std::string& problem) {
  return openRuntimeFunctions<Sqlite>({file, "libsqlite3-0", "a SQLite user base or visit spool"},
                                      problem);
}

const Sqlite& sqlite() {
  static std::string problem;
  // Runs once, even with several threads calling; a failure is kept too, so later calls throw the
  // same problem without trying again.
  static const std::unique_ptr<Sqlite> functions = openSqlite(kSqliteFile, problem);
  if (!functions) throw StoreError(problem);
  return *functions;
}

}  // namespace quorvex
