// A caller on a connected stream socket, bytes as they are: no framing of any kind.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "line/line.h"

namespace quorvex {

/// How long a caller may leave written bytes untaken before the line counts as hung up.
constexpr std::chrono::milliseconds kWriteStallLimit = std::chrono::seconds(60);

/// Reads and writes a socket it does not own (the fd stays open when the line goes) and
/// whose file-status flags it never changes: a door shares the board's socket.
class SocketLine final : public Line {
 public:
  /// A line on fd; a caller who leaves written bytes untaken for stallLimit has hung up.
  explicit SocketLine(int fd, std::chrono::milliseconds stallLimit = kWriteStallLimit)
      : fd_(fd), stallLimit_(stallLimit) {}

  /// A signal ends the wait early as a Timeout, so the caller can look at why it came.
  ReadStatus read(std::string& into, Deadline deadline) override;
  bool write(std::string_view bytes) override;
  WindowSize windowSize() override { return {}; }
  bool hungUp() const override { return gone_; }
  std::chrono::milliseconds sequenceTail() const override { return std::chrono::milliseconds(500); }

  /// Marks the line gone, so every later read is Closed and every write false.
  void hangUp() { gone_ = true; }
  /// The socket, for the options set on it.
  int fd() const { return fd_; }

 private:
  int fd_;
  std::chrono::milliseconds stallLimit_;
  bool gone_ = false;
};

}  // namespace quorvex
