/*
 * Loads a drop file into memory, settles its format and hands the text to parseDropFile. A
 * recognised file name decides the format whatever the contents; the lines are consulted only when
 * the name says nothing. Failures before parsing leave a message in error that starts with the
 * path.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "door/drop_file.h"
#include "door/drop_file_fields.h"
#include "door/find_drop_file.h"

namespace quorvex {

namespace {

std::string systemMessage(int error) {
  return std::generic_category().message(error);
}

/// Reads a whole regular file of at most kMaxDropFileBytes. Opening does not wait: a FIFO
/// or device named by mistake is refused rather than read.
bool readSmallFile(const std::string& path, std::string& content, std::string& error) {
  // O_NOCTTY keeps a terminal opened by mistake from becoming the controlling one, and O_CLOEXEC
  // keeps the descriptor out of programs started later.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = path + ": cannot be opened: " + systemMessage(errno);
    return false;
  }
  struct stat info {};
  bool read = false;
  // The open descriptor is examined rather than the path, so the type checked belongs to the very
  // file that is read.
  if (fstat(fd, &info) != 0) {
    error = path + ": cannot be read: " + systemMessage(errno);
  } else if (S_ISDIR(info.st_mode)) {
    error = path + ": a directory, not a drop file";
  } else if (!S_ISREG(info.st_mode)) {
    error = path + ": not a regular file, so not a drop file";
  } else {
    content.clear();
    char buffer[8192];
    for (;;) {
      ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error = path + ": cannot be read: " + systemMessage(errno);
        break;
      }
      if (got == 0) {
        // Only reaching end of file counts as success; after an error or an oversized file,
        // content may hold a partial read.
        read = true;
        break;
      }
      content.append(buffer, static_cast<size_t>(got));
      // Counting the bytes as they arrive also stops a file that grows while being read. Exactly
      // 64 KiB still passes.
      if (content.size() > kMaxDropFileBytes) {
        error = path + ": larger than " + std::to_string(kMaxDropFileBytes / 1024) +
                " KiB, so not a drop file";
        break;
      }
    }
  }
  close(fd);
  return read;
}

/// The format of a file under a name of its own, told by the lines only that format has.
std::optional<DropFormat> guessFormat(std::string_view text) {
  DropLines lines = splitDropLines(text);
  if (parseComPort(lines.at(1))) return DropFormat::DoorSys;
  if (parseNumber(lines.at(1), 0, 9) && parseNumber(lines.at(2), 0, 1 << 30)) {
    return DropFormat::Door32Sys;
  }
  if (parseComPort(lines.at(4))) return DropFormat::DorInfo;
  return std::nullopt;
}

std::string_view fileNameOf(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool readDropFile(const std::string& path, DropFile& dropFile, std::string& error) {
  std::string text;
  if (!readSmallFile(path, text, error)) return false;
  std::string_view fileName = fileNameOf(path);
  std::optional<DropFormat> format = formatOfName(fileName);
  if (!format) format = guessFormat(text);
  if (!format) {
    if (splitDropLines(text).blank()) {
      error = path + ":1: empty; not a drop file";
    } else {
      error = path + ":1: not a drop file (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF)";
    }
    return false;
  }
  if (!parseDropFile(*format, text, path, dropFile, error)) return false;
  // DORINFO3.DEF gives node 3; a file recognised by its lines under some other name gives none.
  if (*format == DropFormat::DorInfo) dropFile.node = dorInfoNode(fileName);
  return true;
}

}  // namespace quorvex
