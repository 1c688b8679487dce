// Keeping downloads inside the display directory: a data text names the file to send, and
// nothing outside the directory the sysop set up for display files may leave the board.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvex {

struct Confinement {
  std::optional<std::string> file;  // the file's real path (absolute, links resolved)
  std::string refusal;              // why it is refused, quoted for a log, when it is
};

/// Finds path as showing a display file does (either separator, each component matched
/// without regard to letter case when it does not exist as written: locatePath), then
/// resolves links in it and in displayDirectory. Only a regular file whose real path lies
/// inside the directory's real path (a subdirectory counts) is given back; anything else
/// (a link or ".." leading out, an absolute path elsewhere, a missing file, a directory) is
/// refused. path is the whole board path as the module names it, directory included.
Confinement confineToDirectory(std::string_view displayDirectory, std::string_view path);

}  // namespace quorvex
