// The program's command line read from a list of arguments, as main reads argv.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/parse_host_options.h"

namespace quorvex::testing {

/// Parses arguments as the command line after the program name; the usage error, if any.
inline std::optional<std::string> parseArguments(const std::vector<std::string>& arguments,
                                                 HostOptions& options) {
  std::vector<const char*> argv{"quorvex"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return parseHostOptions(static_cast<int>(argv.size()), argv.data(), options);
}

}  // namespace quorvex::testing
