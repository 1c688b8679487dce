#include "accounts/sodium_library.h"

#include "accounts/account_store.h"

namespace quorvex {

std::unique_ptr<Sodium> openSodium(const char* file, std::string& problem) {
  return openRuntimeFunctions<Sodium>({file, "libsodium23", "a caller's account"}, problem);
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
