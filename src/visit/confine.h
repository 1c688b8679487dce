// Keeping what a caller is shown or sent inside the display directory: a profile or a data
// text names the file, and nothing outside the directory the sysop set up for display files
// may reach a caller, whatever links inside it point at.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/file_system.h"

namespace quorvex {

struct Confinement {
  std::optional<std::string> file;  // the file's real path (absolute, links resolved)
  std::string reason;               // why it is refused, quoted for a log, when it is
  std::string refusal;              // "download of PATH refused: " and the reason
};

/// Finds path as showing a display file does (either separator, each component matched
/// without regard to letter case when it does not exist as written), then resolves links in
/// it and in displayDirectory. Only a regular file whose real path lies inside the
/// directory's real path (a subdirectory counts) is given back; anything else (a link or
/// ".." leading out, an absolute path elsewhere, a missing file, a directory) is refused.
/// path is the whole board path as the module names it, directory included.
Confinement confineToDirectory(FileSystem& files, std::string_view displayDirectory,
                               std::string_view path);

}  // namespace quorvex
