#include "telnet/libtelnet_library.h"

#include "runtime/runtime_library.h"

namespace quorvex {

#define QUORVEX_LIBTELNET_FIND(symbol) find(functions.symbol, #symbol);

std::unique_ptr<Libtelnet> openLibtelnet(const char* file, std::string& problem) {
  RuntimeLibrary library{file, "libtelnet2", "a telnet line"};
  return openRuntimeFunctions<Libtelnet>(library, problem, [](Libtelnet& functions, auto find) {
    QUORVEX_LIBTELNET_FUNCTIONS(QUORVEX_LIBTELNET_FIND)
  });
}

const Libtelnet* libtelnet(std::string* problem) {
  static std::string why;
  static const std::unique_ptr<Libtelnet> functions = openLibtelnet(kLibtelnetFile, why);
  if (!functions && problem != nullptr) *problem = why;
  return functions.get();
}

}  // namespace quorvex
