#include "host/open_beneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <string>
#include <vector>

namespace quorvex {
namespace {

/// path with "." and "x/.." taken out and separators single, as std::filesystem's
/// lexically_normal() gives it (a trailing separator kept), without that library's locale
/// code in every image of the program.
std::string lexicallyNormal(const std::string& path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string> names;
  bool trailing = false;
  for (size_t start = 0; start <= path.size();) {
    size_t end = std::min(path.find('/', start), path.size());
    std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty()) {
      if (end == path.size() && !names.empty()) trailing = true;
      continue;
    }
    trailing = false;
    if (name == ".") {
      trailing = true;
    } else if (name == ".." && !names.empty() && names.back() != "..") {
      names.pop_back();
      trailing = true;
    } else if (name != ".." || !absolute) {
      names.push_back(name);
    }
  }
  if (!names.empty() && names.back() == "..") trailing = false;
  std::string normal = absolute ? "/" : "";
  for (size_t i = 0; i < names.size(); ++i) normal += (i > 0 ? "/" : "") + names[i];
  if (trailing && !names.empty()) normal += "/";
  return normal.empty() ? "." : normal;
}

/// As many links as the kernel follows in one path before it gives up.
constexpr int kMostLinks = 40;

/// How a caller's file is opened: for reading, never blocking on a FIFO nor taking a terminal,
/// never inherited by a child unless handed to it.
constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

/// Owns one descriptor.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = other.release();
    }
    return *this;
  }

  /// The descriptor; -1 when there is none.
  int get() const { return fd_; }
  /// Gives the descriptor up to the caller.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

/// An open regular file: every read is positioned, so nothing it is handed to moves it.
class DescriptorFile : public OpenFile {
 public:
  explicit DescriptorFile(Descriptor fd) : fd_(std::move(fd)) {}

  std::optional<std::string> readAll() override {
    std::string content;
    char buffer[65536];
    for (;;) {
      ssize_t got = pread(fd_.get(), buffer, sizeof buffer, static_cast<off_t>(content.size()));
      if (got > 0) {
        content.append(buffer, static_cast<size_t>(got));
      } else if (got == 0) {
        return content;
      } else if (errno != EINTR) {
        return std::nullopt;
      }
    }
  }

  uint64_t size() override {
    struct stat info;
    return fstat(fd_.get(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
  }

  int descriptor() const override { return fd_.get(); }

  std::string where() override {
    return linkText(AT_FDCWD, "/proc/self/fd/" + std::to_string(fd_.get())).value_or("");
  }

  /// The text of the link at name in directory; nothing when it is no link.
  static std::optional<std::string> linkText(int directory, const std::string& name) {
    char buffer[PATH_MAX];
    ssize_t length = readlinkat(directory, name.c_str(), buffer, sizeof buffer);
    if (length < 0 || static_cast<size_t>(length) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(length));
  }

 private:
  Descriptor fd_;
};

/// The components of a board path, "" and "." left out (they name the folder they are in).
std::vector<std::string> componentsOf(std::string_view path) {
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !isPathSeparator(path[end])) ++end;
    std::string component(path.substr(start, end - start));
    if (!component.empty() && component != ".") components.push_back(std::move(component));
    start = end + 1;
  }
  return components;
}

/// The entry of the directory open at fd whose name equals component without regard to case;
/// the first by byte order when several do, so every run picks the same one.
std::optional<std::string> findFolded(int fd, const std::string& component) {
  int copy = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return std::nullopt;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return std::nullopt;
  }
  std::optional<std::string> best;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, component.c_str()) != 0) continue;
    if (!best || *best > entry->d_name) best = entry->d_name;
  }
  closedir(dir);
  return best;
}

InsideFile refused(InsideFile::Kind kind, std::string leadsTo = {}) {
  InsideFile file;
  file.kind = kind;
  file.leadsTo = std::move(leadsTo);
  return file;
}

/// A file that is there but would not open, under its name as stored.
InsideFile unreadable(std::string name) {
  InsideFile file = refused(InsideFile::Unreadable);
  file.name = std::move(name);
  return file;
}

/// The file open at fd, given back when it is a regular file.
InsideFile opened(Descriptor fd, std::string name) {
  struct stat info;
  InsideFile file;
  file.name = std::move(name);
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    file.kind = InsideFile::NotRegular;
    return file;
  }
  file.kind = InsideFile::Opened;
  file.file = std::make_unique<DescriptorFile>(std::move(fd));
  return file;
}

/// One component still to walk; original when it is the path's own, not a link's.
struct Step {
  std::string name;
  bool original;
};

/// The walk: each component opened relative to the directory before it with O_NOFOLLOW, a
/// link read and its text walked in its place, ".." taken back one directory of our own.
/// Nothing is ever looked up again by a name that has been checked.
class Walk {
 public:
  Walk(int root, std::string_view relative) : root_(root) {
    for (std::string& component : componentsOf(relative))
      pending_.push_back({std::move(component), true});
  }

  InsideFile run() {
    std::string name;  // the path's own last component, as stored
    while (!pending_.empty()) {
      Step step = std::move(pending_.front());
      pending_.pop_front();
      if (step.name == "..") {
        if (open_.empty()) return refused(InsideFile::Outside, leadsTo("..", pending_));
        open_.pop_back();
        names_.pop_back();
        continue;
      }
      bool last = pending_.empty();
      // A directory on the way is only searched (O_PATH), as the kernel's own lookup would.
      int flags = last ? kFileFlags | O_NOFOLLOW : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
      std::string entry = step.name;
      int fd = openat(current(), entry.c_str(), flags);
      if (fd < 0 && errno == ENOENT) {
        if (std::optional<std::string> folded = findFolded(current(), step.name)) {
          entry = *folded;
          fd = openat(current(), entry.c_str(), flags);
        }
      }
      if (fd < 0) {
        int error = errno;
        if (error == EACCES || error == EPERM) return unreadable(name.empty() ? entry : name);
        if (error != ELOOP && error != ENOTDIR) return refused(InsideFile::Missing);
        std::optional<std::string> text = DescriptorFile::linkText(current(), entry);
        if (!text) {
          // No link after all: a file where a directory should be, or a link swapped back
          // for a file since the open, which is then tried again.
          if (error == ENOTDIR || --linksLeft_ < 0) return refused(InsideFile::Missing);
          pending_.push_front(std::move(step));
          continue;
        }
        if (step.original && last) name = entry;
        if (--linksLeft_ < 0) return refused(InsideFile::Missing);  // a loop, as the kernel says
        if (std::optional<InsideFile> out = follow(*text)) return std::move(*out);
        continue;
      }
      if (step.original && last) name = entry;
      if (!last) {
        open_.emplace_back(fd);
        names_.push_back(entry);
        continue;
      }
      return opened(Descriptor(fd), name);
    }
    return refused(InsideFile::NotRegular);  // the folder itself, or a directory in it
  }

 private:
  int current() const { return open_.empty() ? root_ : open_.back().get(); }

  /// Puts a link's text in its place; a refusal when it is absolute and names no place inside.
  std::optional<InsideFile> follow(const std::string& text) {
    std::string_view rest = text;
    if (!text.empty() && text[0] == '/') {
      std::optional<std::string> root =
          DescriptorFile::linkText(AT_FDCWD, "/proc/self/fd/" + std::to_string(root_));
      std::optional<std::string_view> below;
      if (root && !root->empty()) below = pathBelow(*root == "/" ? "" : *root, text);
      if (!below || (!below->empty() && (*below)[0] != '/'))
        return refused(InsideFile::Outside, text);
      rest = *below;
      open_.clear();
      names_.clear();
    }
    std::vector<std::string> components = componentsOf(rest);
    for (auto it = components.rbegin(); it != components.rend(); ++it)
      pending_.push_front({std::move(*it), false});
    return std::nullopt;
  }

  /// Where a ".." above the folder leads, lexically, for the log.
  std::string leadsTo(const std::string& step, const std::deque<Step>& rest) const {
    std::string where =
        DescriptorFile::linkText(AT_FDCWD, "/proc/self/fd/" + std::to_string(root_)).value_or("/");
    for (const std::string& name : names_) where += "/" + name;
    where += "/" + step;
    for (const Step& next : rest) where += "/" + next.name;
    return lexicallyNormal(where);
  }

  int root_;
  std::vector<Descriptor> open_;    // the directories walked into below the folder
  std::vector<std::string> names_;  // their names
  std::deque<Step> pending_;
  int linksLeft_ = kMostLinks;
};

/// The kernel's confinement; nothing when it gives no answer the walk could not better
/// (no openat2, a name in another letter case, a link it will not follow).
std::optional<InsideFile> openByKernel(int folderFd, std::string_view relative) {
  std::string path(relative);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  std::vector<std::string> components = componentsOf(path);
  if (components.empty()) return std::nullopt;
  open_how how{};
  how.flags = static_cast<uint64_t>(kFileFlags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd = syscall(SYS_openat2, folderFd, path.c_str(), &how, sizeof how);
  if (fd < 0) {
    if (errno == EACCES) return unreadable(components.back());
    return std::nullopt;
  }
  return opened(Descriptor(static_cast<int>(fd)), components.back());
}

}  // namespace

InsideFile openBeneath(int folderFd, std::string_view relative, Confiner confiner) {
  // No file name holds a NUL; the system calls would see only the part before it.
  if (relative.find('\0') != std::string_view::npos) return refused(InsideFile::Missing);
  if (confiner == Confiner::Kernel) {
    if (std::optional<InsideFile> file = openByKernel(folderFd, relative)) return std::move(*file);
  }
  return Walk(folderFd, relative).run();
}

}  // namespace quorvex
