#include "accounts/account_libraries.h"

#include <stdexcept>

#include "accounts/account_store.h"
#include "accounts/libpq_library.h"
#include "accounts/password.h"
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
  try {
    standInHash();  // made now, so no node's first unknown handle costs a hash more than others
  } catch (const std::runtime_error& failure) {
    return failure.what();
  }
  return std::nullopt;
}

}  // namespace quorvex
