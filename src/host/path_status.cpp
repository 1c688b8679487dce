/*
 * Matches a path to its folder by text alone, leaves opening the remainder to openBelow, and words
 * failures.
 */
#include "host/file_system.h"

namespace quorvex {

const char* unreadableReason(PathStatus::Kind kind) {
  switch (kind) {
    case PathStatus::Unreadable:
      return "permission denied";
    case PathStatus::NotRegular:
      return "not a regular file";
    // Readable is no failure, yet shares Missing's text.
    case PathStatus::Missing:
    case PathStatus::Readable:
      break;
  }
  return "no such file";
}

// Compares bytes, letter case included: "/a" and "/a/x" give "/x", a view into path's own storage.
std::optional<std::string_view> pathBelow(std::string_view folder, std::string_view path) {
  if (!path.starts_with(folder)) return std::nullopt;
  return path.substr(folder.size());
}

InsideFile FileSystem::openInside(std::string_view folder, std::string_view path) {
  std::optional<std::string_view> below = pathBelow(folder, path);
  if (below) return openBelow(folder, *below);
  InsideFile file;
  file.kind = InsideFile::Outside;
  file.leadsTo = path;
  return file;
}

}  // namespace quorvex
