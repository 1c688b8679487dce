#include "board/new_board.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvex {
namespace {

/// Why directory cannot take a new board, or empty when it can (missing, or an empty folder).
std::string unusableFolder(const std::string& directory) {
  struct stat info;
  // lstat does not follow links, so a symbolic link is refused even when it leads to an empty
  // folder.
  if (lstat(directory.c_str(), &info) != 0) {
    return errno == ENOENT ? "" : directory + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) return directory + " exists and is no folder";
  DIR* folder = opendir(directory.c_str());
  if (folder == nullptr) return directory + ": " + std::strerror(errno);
  bool empty = true;
  while (dirent* entry = readdir(folder)) {
    std::string_view name = entry->d_name;
    // Every folder lists these two names, so they do not count as contents.
    if (name != "." && name != "..") empty = false;
  }
  closedir(folder);
  return empty ? "" : directory + " is not empty; name a new folder";
}

/// Writes bytes to a file that must not exist yet, so nothing of the sysop's is overwritten.
bool writeNewFile(const std::string& path, std::string_view bytes, std::string& error) {
  // O_EXCL also refuses a file or link that appeared after the emptiness check.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    // A signal came before any byte was written, so the same bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    // write may take only a part: if 4096 of 5000 bytes went out, the next round sends the other
    // 904.
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  // Some file systems report a failed write only at close, so success waits for it.
  if (close(fd) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool makeFolder(const std::string& path, std::string& error) {
  // An existing folder is fine, since unusableFolder accepts an empty one.
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  error = path + ": " + std::strerror(errno);
  return false;
}

/// The folder as the sysop types it in the next commands: quoted when the shell would split it.
std::string shellWord(const std::string& text) {
  if (text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                             "-_./+,:@%") == std::string::npos) {
    return text;
  }
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes them, stands escaped and opens
  // them again: bob's becomes 'bob'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

int writeNewBoard(const std::string& directory, std::string_view settings, FILE* out,
                  FILE* errors) {
  std::string error = unusableFolder(directory);
  if (error.empty()) {
    std::string root = directory.back() == '/' ? directory : directory + "/";
    if (makeFolder(directory, error) && makeFolder(root + "display", error)) {
      for (const BoardFile& file : newBoardFiles()) {
        if (!writeNewFile(root + std::string(file.path), file.bytes, error)) break;
      }
      if (error.empty()) writeNewFile(root + kNewBoardSettingsFile, settings, error);
    }
  }
  if (!error.empty()) {
    std::fprintf(errors, "quorvex: --new-board: %s\n", error.c_str());
    return 1;
  }
  const std::string board = shellWord(directory);
  std::fprintf(out,
               "A new board is in %s: its settings board.conf, the profile QUORVEX.INI, the menu "
               "screen and bulletin 1 in display/, and a README.txt saying what each file is.\n"
               "Next, check it and serve it to telnet callers on port 2323 of this machine, as "
               "board.conf says:\n"
               "  quorvex --check --board %s\n"
               "  quorvex --board %s\n",
               directory.c_str(), board.c_str(), board.c_str());
  return 0;
}

}  // namespace quorvex
