#include "accounts/sodium_library.h"

#include "accounts/account_store.h"
#include "runtime/runtime_library.h"

namespace quorvex {

#define QUORVEX_SODIUM_FIND(symbol) find(functions.symbol, #symbol);

std::unique_ptr<Sodium> openSodium(const char* file, std::string& problem) {
  RuntimeLibrary library{file, "libsodium23", "a caller's account"};
  return openRuntimeFunctions<Sodium>(library, problem, [](Sodium& functions, auto find) {
    QUORVEX_SODIUM_FUNCTIONS(QUORVEX_SODIUM_FIND)
  });
}

const Sodium& sodium() {
  static std::string problem;
  static const std::unique_ptr<Sodium> functions = [] {
    std::unique_ptr<Sodium> opened = openSodium(kSodiumFile, problem);
    // Once for the run: it picks the fastest code for this processor and seeds the generator.
    if (opened && opened->sodium_init() < 0) {
      problem = "libsodium cannot start";
      opened.reset();
    }
    return opened;
  }();
  if (!functions) throw StoreError(problem);
  return *functions;
}

}  // namespace quorvex
