/*
 * Keeps files and directories as a flat list of entries and answers each lookup by scanning it.
 * Paths are compared in normalised form, so separators and letter case make no difference except
 * to isRegularFileAsNamed. Entries keep the path as it was added, which search, statusOf and
 * resolvedPath draw on for the names they return.
 */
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

std::optional<std::string> MemoryFileSystem::resolvedPath(std::string_view path) {
  std::string key = normalise(path);
  // The closing slash keeps /bbs from matching an entry under /bbsold.
  std::string asDirectory = key.ends_with('/') ? key : key + "/";
  std::optional<std::string> stored;
  for (const MemoryEntry& entry : entries) {
    std::string entryKey = normalise(entry.path);
    if (entryKey == key) {
      // An entry of its own settles the answer with the letter case it was added in; a directory
      // known only from its contents keeps the case it was asked for in.
      stored = normalise(entry.path, true);
      break;
    }
    // A directory holding an entry is there without being added.
    if (entryKey.starts_with(asDirectory)) stored = normalise(path, true);
  }
  if (!stored) return std::nullopt;
  // A relative path lands under the root, while an absolute one replaces it: bbs/./disp and
  // /bbs/disp both end as /bbs/disp.
  std::filesystem::path absolute = std::filesystem::path("/") / *stored;
  std::string normal = absolute.lexically_normal().string();
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace quorvex
