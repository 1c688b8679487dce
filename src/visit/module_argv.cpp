/*
 * Builds the argument list with the module's path first, so the sysop's arguments start at index
 * 1.
 */
#include "visit/module_argv.h"

namespace quorvex {

std::vector<std::string> moduleArgv(const std::string& modulePath,
                                    const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{modulePath};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

}  // namespace quorvex
