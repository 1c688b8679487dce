/*
 * Loads the PostgreSQL client library at run time for the whole process.
 */
#include "accounts/libpq_library.h"

#include "accounts/account_store.h"

namespace quorvex {

std::unique_ptr<Libpq> openLibpq(const char* file, std::string& problem) {
  return openRuntimeFunctions<Libpq>({file, "libpq5", "a PostgreSQL user base"}, problem);
}

const Libpq& libpq() {
  // A failed open is kept too: each later call throws the same message.
  static std::string problem;
  static const std::unique_ptr<Libpq> functions = openLibpq(kLibpqFile, problem);
  if (!functions) throw StoreError(problem);
  return *functions;
}

}  // namespace quorvex
