// Reading DIR/board.conf off the disk, for the one reader of its text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/board_settings.h"

namespace quorvex {
namespace {

/// A settings file is a page or two; anything near this is some other file.
constexpr off_t kLargestSettingsFile = 1 << 20;

}  // namespace

BoardSettings loadBoardSettings(const std::string& folder) {
  const std::string path = folder + kBoardSettingsFile;
  BoardSettings none;
  auto problem = [&](const std::string& what) {
    none.problems.push_back({FindingKind::BoardSettings, path, what});
    return none;
  };
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return none;  // a board without one is served as its command line says
    return problem(std::string("cannot be read: ") + std::strerror(errno));
  }
  struct stat info;
  std::string text;
  std::string error;
  if (fstat(fd, &info) != 0) {
    error = std::string("cannot be read: ") + std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    error = "is not a regular file";
  } else if (info.st_size > kLargestSettingsFile) {
    error = "is larger than 1 MiB: no settings file is";
  } else {
    char buffer[16384];
    for (;;) {
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error = std::string("cannot be read: ") + std::strerror(errno);
      if (got <= 0) break;
      text.append(buffer, static_cast<size_t>(got));
      if (text.size() > static_cast<size_t>(kLargestSettingsFile)) {
        error = "is larger than 1 MiB: no settings file is";
        break;
      }
    }
  }
  close(fd);
  if (!error.empty()) return problem(error);
  return readBoardSettings(text, path, folder);
}

}  // namespace quorvex
