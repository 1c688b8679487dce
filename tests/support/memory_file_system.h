// An in-memory file system with the board's rules, for tests and fuzzing.
#pragma once

#include <string>
#include <vector>

#include "host/file_system.h"

namespace quorvex {

struct MemoryEntry {
  std::string path;  // as added; '\' and '/' alike, letter case ignored when looked up
  std::string content;
  uint16_t dosDate = 0;
  uint16_t dosTime = 0;
  bool directory = false;
  bool unreadable = false;  // found by searches, but no read succeeds
};

struct MemoryFileSystem : FileSystem {
  /// Adds (or replaces) a regular file.
  void addFile(const std::string& path, std::string content, uint16_t dosDate = 0x5A21,
               uint16_t dosTime = 0);
  /// Adds a regular file that searches find but no read can open.
  void addUnreadableFile(const std::string& path);
  /// Adds an entry that is a directory, which no search or read takes as a file.
  void addDirectory(const std::string& path);

  std::vector<FoundFile> search(std::string_view pattern) override;
  bool isRegularFile(std::string_view path) override;
  bool isRegularFileAsNamed(std::string_view path) override;
  std::optional<std::string> readFile(std::string_view path) override;
  PathStatus statusOf(std::string_view path) override;

  std::vector<MemoryEntry> entries;
  int readCount = 0;  // how many times readFile was called

 protected:
  /// There are no links: path below folder without "." and "..", which may not climb out.
  InsideFile openBelow(std::string_view folder, std::string_view below) override;
};

}  // namespace quorvex
