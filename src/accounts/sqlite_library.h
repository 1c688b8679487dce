// SQLite opened at run time, on the first use of a SQLite user base or a visit spool, rather
// than linked: a run without accounts does not map it.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

#include "runtime/runtime_library.h"

namespace quorvex {

/// The library file the stores open.
inline constexpr const char* kSqliteFile = "libsqlite3.so.0";

// Every SQLite function the stores call; the header's declarations give each one's type.
#define QUORVEX_SQLITE_FUNCTIONS(X)                                                          \
  X(sqlite3_open_v2)                                                                         \
  X(sqlite3_close_v2)                                                                        \
  X(sqlite3_extended_result_codes) X(sqlite3_busy_handler) X(sqlite3_exec) X(sqlite3_errmsg) \
      X(sqlite3_errcode) X(sqlite3_prepare_v2) X(sqlite3_finalize) X(sqlite3_bind_text)      \
          X(sqlite3_bind_int64) X(sqlite3_bind_null) X(sqlite3_step) X(sqlite3_changes)      \
              X(sqlite3_column_text) X(sqlite3_column_bytes) X(sqlite3_column_int64)         \
                  X(sqlite3_column_type) X(sqlite3_backup_init) X(sqlite3_backup_step)       \
                      X(sqlite3_backup_finish)

/// The functions above, found in the library opened at run time.
struct Sqlite {
  QUORVEX_SQLITE_FUNCTIONS(QUORVEX_RUNTIME_MEMBER)
  QUORVEX_RUNTIME_FIND_EACH(QUORVEX_SQLITE_FUNCTIONS)
};

/// Opens the library file and finds every function; nullptr and why, naming the package,
/// when the library is missing or lacks one.
std::unique_ptr<Sqlite> openSqlite(const char* file, std::string& problem);

/// SQLite, opened once on first use and kept; throws StoreError naming the package without it.
const Sqlite& sqlite();

}  // namespace quorvex
