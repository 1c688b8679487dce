/*
 * Puts memory on a memfd in one process and maps the same pages in another from its descriptor.
 * The making side keeps the descriptor open to hand on; the receiving side closes it, since a
 * mapping outlives its descriptor. Each object owns its mapping and descriptor, and a move empties
 * the source so that neither is released twice.
 */
#include "visit/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace quorvex {
namespace {

/// The seals every shared memory carries: its size fixed, and the seals themselves.
constexpr int kSizeSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

}  // namespace

SharedMemory SharedMemory::make(const char* name, size_t bytes) {
  if (bytes == 0) return {};
  int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return {};
  // The size has to be set before the seals go on: once F_SEAL_GROW holds, ftruncate could no
  // longer enlarge the empty memfd.
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0 || fcntl(fd, F_ADD_SEALS, kSizeSeals) != 0) {
    close(fd);
    return {};
  }
  void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    close(fd);
    return {};
  }
  return SharedMemory(data, bytes, fd);
}

SharedMemory SharedMemory::mapHanded(int fd) {
  struct stat info;
  bool sound = fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
               (fcntl(fd, F_GET_SEALS) & kSizeSeals) == kSizeSeals;
  void* data = MAP_FAILED;
  size_t bytes = sound ? static_cast<size_t>(info.st_size) : 0;
  if (sound) data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The descriptor is taken over even when nothing was mapped, so the code that handed it in must
  // not close it again.
  if (fd >= 0) close(fd);
  if (data == MAP_FAILED) return {};
  return SharedMemory(data, bytes, -1);
}

SharedMemory::~SharedMemory() {
  if (data_ != nullptr) munmap(data_, size_);
  if (fd_ >= 0) close(fd_);
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      fd_(std::exchange(other.fd_, -1)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  // Without this test a self-move would unmap the memory and then keep its stale address.
  if (this != &other) {
    this->~SharedMemory();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

}  // namespace quorvex
