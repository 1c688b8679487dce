// Keeping what a caller is shown or sent inside the display directory: a profile or a data
// text names the file, and nothing outside the directory the sysop set up for display files
// may reach a caller, whatever links inside it point at, and however its names change while
// the caller waits.
#pragma once

#include <string>
#include <string_view>

#include "host/file_system.h"
#include "log/log_text.h"

namespace quorvex {

struct Confinement {
  InsideFile opened;  // the file, open, when it may reach the caller
  LogText reason;     // why it is refused, for the log, when it is
};

/// Opens path once for a caller, confined to displayDirectory (see FileSystem::openInside):
/// only a regular file inside it (a subdirectory counts) is given back open; anything else (a
/// link or ".." leading out, an absolute path elsewhere, a missing file, a directory) is
/// refused. path is the whole board path as the module names it, directory included.
Confinement confineToDirectory(FileSystem& files, std::string_view displayDirectory,
                               std::string_view path);

}  // namespace quorvex
