// Memory the listener shares with its nodes: on a memfd, so a node started by exec maps it
// from the descriptor it was handed.
#pragma once

#include <cstddef>

namespace quorvex {

class SharedMemory {
 public:
  /// Fresh zeroed memory of bytes on a new close-on-exec memfd called name, its size sealed
  /// (a node cannot shrink it under the listener); unusable when the system refuses.
  static SharedMemory make(const char* name, size_t bytes);
  /// Maps all of the memory on fd, a descriptor handed over by the listener, and closes fd;
  /// unusable when fd holds no such memory (none, empty, or its size not sealed).
  static SharedMemory mapHanded(int fd);

  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  /// The memory; nullptr when unusable.
  void* data() const { return data_; }
  size_t size() const { return size_; }
  /// The memfd, to hand to a node; -1 in a node (closed once mapped) or when unusable.
  int fd() const { return fd_; }

 private:
  SharedMemory(void* data, size_t size, int fd) : data_(data), size_(size), fd_(fd) {}

  void* data_ = nullptr;
  size_t size_ = 0;
  int fd_ = -1;
};

}  // namespace quorvex
