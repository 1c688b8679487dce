/*
 * Loads the telnet functions on first use and shares them with every later caller.
 */
#include "telnet/libtelnet_library.h"

namespace quorvex {

std::unique_ptr<Libtelnet> openLibtelnet(const char* file, std::string& problem) {
  return openRuntimeFunctions<Libtelnet>({file, "libtelnet2", "a telnet line"}, problem);
}

const Libtelnet* libtelnet(std::string* problem) {
  static std::string why;
  static const std::unique_ptr<Libtelnet> functions = openLibtelnet(kLibtelnetFile, why);
  // A failed open is not retried; later callers get the same reason.
  if (!functions && problem != nullptr) *problem = why;
  return functions.get();
}

}  // namespace quorvex
