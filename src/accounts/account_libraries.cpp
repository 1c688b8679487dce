#include "accounts/account_libraries.h"

#include "accounts/account_store.h"
#include "accounts/libpq_library.h"
#include "accounts/sodium_library.h"
#include "accounts/sqlite_library.h"

namespace quorvex {

std::optional<std::string> openAccountLibraries(std::string_view users) {
  try {
    sodium();
    sqlite();  // the user base itself, or the database's spool
    if (isPostgresUri(users)) libpq();
  } catch (const StoreError& missing) {
    return missing.what();
  }
  return std::nullopt;
}

}  // namespace quorvex
