// How a file the module sends reaches a caller who is not at this machine's terminal.
#pragma once

#include <functional>
#include <string>

#include "host/file_system.h"

namespace quorvex {

/// Sends a file to the caller over the caller's own line (a browser download, a transfer
/// protocol), given the file already open inside the display directory (file.kind is
/// Opened); gives the notice the caller is shown.
using FileSender = std::function<std::string(InsideFile& file)>;

}  // namespace quorvex
