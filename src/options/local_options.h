// The caller at this terminal, or a script of keys, as the command line gives them.
#pragma once

#include <optional>
#include <string>

namespace quorvex {

/// The caller at this terminal, or a script of keys.
struct LocalOptions {
  std::optional<std::string> inputFile;
  std::optional<std::string> downloadDirectory;
};

}  // namespace quorvex
