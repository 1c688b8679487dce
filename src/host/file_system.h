// The file-system layer the module reads through. Profiles and display directories come
// over from DOS boards, so every implementation behaves like the board's file system:
// names match without regard to letter case and both '/' and '\' separate a path.
#pragma once

#include <cstdint>
#include <memory>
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

/// A file opened once for a caller: everything done with it afterwards (its bytes, its size,
/// the log line, the transfer) goes through this open file, never through its name again.
struct OpenFile {
  virtual ~OpenFile() = default;
  /// All of its bytes, read from the start; nothing when a read fails.
  virtual std::optional<std::string> readAll() = 0;
  /// Its size as it is now.
  virtual uint64_t size() = 0;
  /// The open descriptor, for a child to inherit; -1 for a file that lives in memory.
  virtual int descriptor() const = 0;
  /// Where it lies, as the system names the open file, for the log.
  virtual std::string where() = 0;
};

/// A caller's file opened inside a folder, or why it was not.
struct InsideFile {
  enum Kind {
    Opened,
    Missing,     // nothing of that name (or a directory on the way is missing)
    Outside,     // the path, or a link on it, leads out of the folder
    NotRegular,  // a directory, FIFO, device or socket
    Unreadable,  // a regular file the process may not read
  } kind = Missing;
  std::unique_ptr<OpenFile> file;  // when Opened
  std::string name;                // its own name in the folder, letter case as stored
  std::string leadsTo;             // when Outside: where it leads, for the log
};

/// The part of path below folder (path as the module names it: folder, then the rest); nothing
/// when path does not begin with folder.
std::optional<std::string_view> pathBelow(std::string_view folder, std::string_view path);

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
  /// Opens path once for a caller, never leaving folder (the display directory): below it,
  /// each component is found as readFile finds it (either separator, letter case folded when
  /// it does not exist as written), and a link or ".." is followed only while it stays inside.
  /// Whatever the names come to mean afterwards, the file given back is the one opened.
  /// A path that does not begin with folder is outside, whatever the files are.
  InsideFile openInside(std::string_view folder, std::string_view path);

 protected:
  /// openInside for a path that begins with folder, below the part of it after folder.
  virtual InsideFile openBelow(std::string_view folder, std::string_view below) = 0;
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
