/*
 * Opens libssh at run time and shares one table of its functions across the program.
 */
#include "ssh/libssh_library.h"

namespace quorvex {

std::unique_ptr<Libssh> openLibssh(const char* file, std::string& problem) {
  return openRuntimeFunctions<Libssh>({file, "libssh-4", "an SSH listener"}, problem);
}

const Libssh* findLibssh(std::string* problem) {
  static std::string why;
  // Runs once: a failed open is not tried again, and why keeps its reason for later calls.
  static const std::unique_ptr<Libssh> functions = openLibssh(kLibsshFile, why);
  if (!functions && problem != nullptr) *problem = why;
  return functions.get();
}

}  // namespace quorvex
