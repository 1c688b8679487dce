// How a file the module sends reaches a caller who is not at this machine's terminal.
#pragma once

#include <functional>
#include <string>

namespace quorvex {

/// Sends a file to the caller over the caller's own line (a browser download, a transfer
/// protocol), given the file's path as found in the display directory; gives the notice the
/// caller is shown.
using FileSender = std::function<std::string(const std::string& path)>;

}  // namespace quorvex
