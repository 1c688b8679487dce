#include "ssh/libssh_library.h"

#include "runtime/runtime_library.h"

namespace quorvex {

#define QUORVEX_LIBSSH_FIND(symbol) find(functions.symbol, #symbol);

std::unique_ptr<Libssh> openLibssh(const char* file, std::string& problem) {
  RuntimeLibrary library{file, "libssh-4", "an SSH listener"};
  return openRuntimeFunctions<Libssh>(library, problem, [](Libssh& functions, auto find) {
    QUORVEX_LIBSSH_FUNCTIONS(QUORVEX_LIBSSH_FIND)
  });
}

const Libssh* findLibssh(std::string* problem) {
  static std::string why;
  static const std::unique_ptr<Libssh> functions = openLibssh(kLibsshFile, why);
  if (!functions && problem != nullptr) *problem = why;
  return functions.get();
}

}  // namespace quorvex
