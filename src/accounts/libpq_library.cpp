#include "accounts/libpq_library.h"

#include "accounts/account_store.h"
#include "runtime/runtime_library.h"

namespace quorvex {

#define QUORVEX_LIBPQ_FIND(symbol) find(functions.symbol, #symbol);

std::unique_ptr<Libpq> openLibpq(const char* file, std::string& problem) {
  RuntimeLibrary library{file, "libpq5", "a PostgreSQL user base"};
  return openRuntimeFunctions<Libpq>(library, problem, [](Libpq& functions, auto find) {
    QUORVEX_LIBPQ_FUNCTIONS(QUORVEX_LIBPQ_FIND)
  });
}

const Libpq& libpq() {
  static std::string problem;
  static const std::unique_ptr<Libpq> functions = openLibpq(kLibpqFile, problem);
  if (!functions) throw StoreError(problem);
  return *functions;
}

}  // namespace quorvex
