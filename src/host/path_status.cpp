#include "host/file_system.h"

namespace quorvex {

const char* unreadableReason(PathStatus::Kind kind) {
  switch (kind) {
    case PathStatus::Unreadable:
      return "permission denied";
    case PathStatus::NotRegular:
      return "not a regular file";
    case PathStatus::Missing:
    case PathStatus::Readable:
      break;
  }
  return "no such file";
}

std::optional<std::string_view> pathBelow(std::string_view folder, std::string_view path) {
  if (!path.starts_with(folder)) return std::nullopt;
  return path.substr(folder.size());
}

}  // namespace quorvex
