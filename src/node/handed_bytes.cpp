/*
 * Passes a block of bytes between processes through an in-memory file. sealedBytes writes the
 * bytes, seals the file and returns a descriptor its caller then owns; readHandedBytes takes a
 * descriptor over and copies the contents out whole or not at all.
 */
#include "node/handed_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorvex {
namespace {

constexpr int kAllSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t wrote = write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(wrote));
  }
  return true;
}

}  // namespace

int sealedBytes(const char* name, std::string_view bytes) {
  int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  // Sealing must follow the writing, since F_SEAL_WRITE makes any later write fail.
  if (!writeAll(fd, bytes) || fcntl(fd, F_ADD_SEALS, kAllSeals) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::string> readHandedBytes(int fd, size_t limit) {
  struct stat info;
  std::optional<std::string> bytes;
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      (fcntl(fd, F_GET_SEALS) & kAllSeals) == kAllSeals &&
      static_cast<size_t>(info.st_size) <= limit) {
    std::string text(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    while (done < text.size()) {
      // Reads at an explicit offset because writing left the file offset, which duplicated
      // descriptors share, at the end.
      ssize_t got = pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    if (done == text.size()) bytes = std::move(text);
  }
  if (fd >= 0) close(fd);
  return bytes;
}

}  // namespace quorvex
