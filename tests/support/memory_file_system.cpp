#include "support/memory_file_system.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace quorvex {
namespace {

/// The form two paths are compared in: one separator, one letter case (unless asked to keep
/// it), no doubled separators.
std::string normalise(std::string_view path, bool keepCase = false) {
  // For example, "./BBS\\Disp//MENU.ANS" becomes "bbs/disp/menu.ans", or "BBS/Disp/MENU.ANS" with
  // keepCase.
  std::string out;
  for (char c : path) {
    char n = isPathSeparator(c) ? '/'
             : keepCase         ? c
                                : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (n == '/' && !out.empty() && out.back() == '/') continue;
    out += n;
  }
  while (out.size() >= 2 && out[0] == '.' && out[1] == '/') out.erase(0, 2);
  return out;
}

}  // namespace

void MemoryFileSystem::addFile(const std::string& path, std::string content, uint16_t dosDate,
                               uint16_t dosTime) {
  std::string key = normalise(path);
  // Any entry of the same normalised path goes first, a directory too, so the lookups below cannot
  // meet a stale one.
  std::erase_if(entries, [&](const MemoryEntry& e) { return normalise(e.path) == key; });
  entries.push_back(MemoryEntry{path, std::move(content), dosDate, dosTime, false});
}

void MemoryFileSystem::addUnreadableFile(const std::string& path) {
  addFile(path, {});
  // addFile puts its entry last, so back() is the one just added.
  entries.back().unreadable = true;
}

void MemoryFileSystem::addDirectory(const std::string& path) {
  entries.push_back(MemoryEntry{path, {}, 0, 0, true});
}

std::vector<FoundFile> MemoryFileSystem::search(std::string_view pattern) {
  auto [directory, namePattern] = splitDirectory(pattern);
  std::string wanted = normalise(directory);
  std::vector<FoundFile> found;
  for (const MemoryEntry& entry : entries) {
    auto [entryDirectory, name] = splitDirectory(entry.path);
    // Only entries directly in the wanted directory match; those in its subdirectories have a
    // different directory part.
    if (entry.directory || normalise(entryDirectory) != wanted) continue;
    if (!isVisibleName(name) || !dosNameMatches(namePattern, name)) continue;
    found.push_back(FoundFile{std::string(name), entry.dosDate, entry.dosTime});
  }
  // Sorted by name, so results do not depend on the order in which a test added its files.
  std::sort(found.begin(), found.end(),
            [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return found;
}

bool MemoryFileSystem::isRegularFile(std::string_view path) {
  std::string key = normalise(path);
  return std::any_of(entries.begin(), entries.end(), [&](const MemoryEntry& e) {
    return !e.directory && normalise(e.path) == key;
  });
}

bool MemoryFileSystem::isRegularFileAsNamed(std::string_view path) {
  std::string key = normalise(path, true);
  return std::any_of(entries.begin(), entries.end(), [&](const MemoryEntry& e) {
    return !e.directory && normalise(e.path, true) == key;
  });
}

std::optional<std::string> MemoryFileSystem::readFile(std::string_view path) {
  // Counts every attempt, including those that find nothing or an unreadable file.
  ++readCount;
  std::string key = normalise(path);
  for (const MemoryEntry& entry : entries) {
    if (!entry.directory && normalise(entry.path) == key) {
      if (entry.unreadable) return std::nullopt;
      return entry.content;
    }
  }
  return std::nullopt;
}

PathStatus MemoryFileSystem::statusOf(std::string_view path) {
  std::string key = normalise(path);
  for (const MemoryEntry& entry : entries) {
    if (normalise(entry.path) != key) continue;
    PathStatus::Kind kind = entry.directory    ? PathStatus::NotRegular
                            : entry.unreadable ? PathStatus::Unreadable
                                               : PathStatus::Readable;
    return PathStatus{kind, entry.path};
  }
  return {};
}

namespace {

/// A file's bytes as they were when it was opened.
class MemoryOpenFile : public OpenFile {
 public:
  MemoryOpenFile(std::string content, std::string where)
      : content_(std::move(content)), where_(std::move(where)) {}
  std::optional<std::string> readAll() override { return content_; }
  uint64_t size() override { return content_.size(); }
  int descriptor() const override { return -1; }
  std::string where() override { return where_; }

 private:
  std::string content_, where_;
};

}  // namespace

InsideFile MemoryFileSystem::openBelow(std::string_view folder, std::string_view below) {
  InsideFile file;
  std::filesystem::path relative = std::filesystem::path(normalise(below, true)).lexically_normal();
  if (relative.empty() || *relative.begin() == "..") {
    file.kind = relative.empty() ? InsideFile::NotRegular : InsideFile::Outside;
    return file;
  }
  std::string key = normalise(std::string(folder) + relative.string());
  for (const MemoryEntry& entry : entries) {
    if (normalise(entry.path) != key) continue;
    file.name = std::string(splitDirectory(entry.path).second);
    file.kind = entry.directory    ? InsideFile::NotRegular
                : entry.unreadable ? InsideFile::Unreadable
                                   : InsideFile::Opened;
    if (file.kind == InsideFile::Opened)
      file.file = std::make_unique<MemoryOpenFile>(entry.content, entry.path);
    return file;
  }
  // A directory holding an entry is there without being added.
  for (const MemoryEntry& entry : entries) {
    if (normalise(entry.path).starts_with(key + "/")) file.kind = InsideFile::NotRegular;
  }
  return file;
}

}  // namespace quorvex
