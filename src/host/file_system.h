// The file-system layer the module reads through. Profiles and display directories come
// over from DOS boards, so every implementation behaves like the board's file system:
// names match without regard to letter case and both '/' and '\' separate a path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

/// A normal file found by a directory search, with its DOS packed last-write stamp.
struct FoundFile {
  std::string name;  // name and extension, no directory
  uint16_t dosDate = 0;
  uint16_t dosTime = 0;
};

/// What stands at a path, for telling why a file cannot be read.
struct PathStatus {
  enum Kind {
    Missing,     // nothing of that name
    Readable,    // a regular file that opens for reading
    Unreadable,  // a regular file the process may not read
    NotRegular,  // a directory, FIFO, device or socket
  } kind = Missing;
  std::string foundPath;  // the path as it was found, letter case as stored; empty when missing
};

struct FileSystem {
  virtual ~FileSystem() = default;

  /// The normal files matching pattern (a directory part and an 8.3 wildcard name), sorted by name.
  virtual std::vector<FoundFile> search(std::string_view pattern) = 0;
  /// True when path names a regular file (a link to one counts).
  virtual bool isRegularFile(std::string_view path) = 0;
  /// The same, for the path exactly as written (no letter-case folding): a test that never
  /// reads a directory, for a quick look before a search.
  virtual bool isRegularFileAsNamed(std::string_view path) = 0;
  /// The bytes of a regular file; nothing when it is missing, unreadable or no regular file.
  virtual std::optional<std::string> readFile(std::string_view path) = 0;
  /// What stands at path, found as readFile finds it; opens nothing that could block.
  virtual PathStatus statusOf(std::string_view path) = 0;
  /// The absolute path of what stands at path, found as readFile finds it, with every link
  /// resolved: where a read would really go. Nothing when it is missing.
  virtual std::optional<std::string> resolvedPath(std::string_view path) = 0;
};

/// Why a file that is there cannot be read or sent, as the caller and the log are told:
/// "permission denied", "not a regular file", "no such file".
const char* unreadableReason(PathStatus::Kind kind);

/// True for the two path separators a board's paths may use.
inline bool isPathSeparator(char c) {
  return c == '/' || c == '\\';
}

/// Splits pattern into its directory part (with the final separator) and its last component.
std::pair<std::string_view, std::string_view> splitDirectory(std::string_view path);

/// Matches an 8.3 wildcard pattern ('*' any run, '?' one character) against a file name,
/// name and extension apart, without regard to letter case.
bool dosNameMatches(std::string_view pattern, std::string_view name);

/// True when name is a normal file's name: not hidden (no leading dot).
inline bool isVisibleName(std::string_view name) {
  return !name.empty() && name[0] != '.';
}

}  // namespace quorvex
