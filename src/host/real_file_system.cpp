#include "host/real_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "host/dos_time.h"
#include "host/open_beneath.h"

namespace quorvex {
namespace {

/// Closes a directory stream on every path.
class DirectoryStream {
 public:
  explicit DirectoryStream(const std::string& path)
      : dir_(opendir(path.empty() ? "." : path.c_str())) {}
  ~DirectoryStream() {
    if (dir_ != nullptr) closedir(dir_);
  }
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;

  /// The open directory; nullptr when it could not be opened.
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

/// The entry of directory whose name equals component without regard to case; the first by
/// byte order when several do, so every run picks the same one.
std::optional<std::string> findFolded(const std::string& directory, const std::string& component) {
  DirectoryStream stream(directory);
  if (stream.get() == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* entry = readdir(stream.get())) {
    if (strcasecmp(entry->d_name, component.c_str()) != 0) continue;
    if (!best || *best > entry->d_name) best = entry->d_name;
  }
  return best;
}

}  // namespace

std::optional<std::string> locatePath(std::string_view path) {
  // No file name holds a NUL; the system calls would see only the part before it.
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string located;
  size_t start = 0;
  if (!path.empty() && isPathSeparator(path[0])) {
    located = "/";
    start = 1;
  }
  while (start < path.size()) {
    size_t end = start;
    while (end < path.size() && !isPathSeparator(path[end])) ++end;
    std::string component(path.substr(start, end - start));
    bool last = end >= path.size();
    start = end + 1;
    if (component.empty()) continue;
    std::string candidate = located + component;
    if (component != "." && component != ".." && !exists(candidate)) {
      std::optional<std::string> folded = findFolded(located, component);
      if (!folded) return std::nullopt;
      candidate = located + *folded;
    }
    located = last ? candidate : candidate + "/";
  }
  if (located.empty()) located = "./";
  return located;
}

std::vector<FoundFile> RealFileSystem::search(std::string_view pattern) {
  std::vector<FoundFile> found;
  auto [directory, namePattern] = splitDirectory(pattern);
  std::string located;
  if (!directory.empty()) {
    std::optional<std::string> where = locatePath(directory);
    if (!where) return found;
    located = *where;
  }
  DirectoryStream stream(located);
  if (stream.get() == nullptr) return found;
  int directoryFd = dirfd(stream.get());
  // Every match begins with the pattern's letters before its first wildcard or dot; in a
  // large directory most names fail on those, so they are turned away before the full match.
  const std::string literal(namePattern.substr(0, namePattern.find_first_of("*?.")));
  while (dirent* entry = readdir(stream.get())) {
    if (strncasecmp(entry->d_name, literal.c_str(), literal.size()) != 0) continue;
    std::string_view name = entry->d_name;
    // Only names that can match are looked at further: a stat per file costs the most.
    if (!isVisibleName(name) || !dosNameMatches(namePattern, name)) continue;
    if (entry->d_type == DT_DIR) continue;
    struct stat info;
    if (fstatat(directoryFd, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
    DosStamp stamp = dosStampOf(info.st_mtime);
    found.push_back(FoundFile{std::string(name), stamp.date, stamp.time});
  }
  std::sort(found.begin(), found.end(),
            [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return found;
}

bool RealFileSystem::isRegularFile(std::string_view path) {
  std::optional<std::string> located = locatePath(path);
  if (!located) return false;
  struct stat info;
  return stat(located->c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool RealFileSystem::isRegularFileAsNamed(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return false;
  std::string named(path);
  for (char& c : named) {
    if (c == '\\') c = '/';
  }
  struct stat info;
  return stat(named.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> RealFileSystem::readFile(std::string_view path) {
  std::optional<std::string> located = locatePath(path);
  if (!located) return std::nullopt;
  // O_NONBLOCK so that a FIFO in a profile's place cannot hang the open.
  int fd = open(located->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info;
  std::optional<std::string> content;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    content.emplace();
    char buffer[65536];
    for (;;) {
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0) {
        content->append(buffer, static_cast<size_t>(got));
      } else if (got == 0) {
        break;
      } else if (errno != EINTR) {
        content.reset();
        break;
      }
    }
  }
  close(fd);
  return content;
}

PathStatus RealFileSystem::statusOf(std::string_view path) {
  PathStatus status;
  std::optional<std::string> located = locatePath(path);
  struct stat info;
  if (!located || stat(located->c_str(), &info) != 0) return status;
  status.foundPath = *located;
  if (!S_ISREG(info.st_mode)) {
    status.kind = PathStatus::NotRegular;
    return status;
  }
  int fd = open(located->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  status.kind = fd < 0 ? PathStatus::Unreadable : PathStatus::Readable;
  if (fd >= 0) close(fd);
  return status;
}

InsideFile RealFileSystem::openBelow(std::string_view folder, std::string_view below) {
  InsideFile file;
  // The folder is the sysop's: its own path is followed as given.
  std::optional<std::string> located = folder.empty() ? "." : locatePath(folder);
  int folderFd = located ? open(located->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (folderFd < 0) return file;
  file = openBeneath(folderFd, below);
  close(folderFd);
  return file;
}

}  // namespace quorvex
