// A line over a pair of file descriptors: the terminal the host runs at, or standard input
// and output handed over by a board.
#pragma once

#include "line/line.h"

namespace quorvex {

class FdLine final : public Line {
 public:
  /// inFd and outFd stay open and as they are; the window size is asked of inFd.
  FdLine(int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {}

  ReadStatus read(std::string& into, Deadline deadline) override;
  bool write(std::string_view bytes) override;
  WindowSize windowSize() override;
  bool hungUp() const override { return gone_; }

  /// Marks the line gone, so every later read is Closed and every write false.
  void hangUp() { gone_ = true; }

 private:
  int inFd_;
  int outFd_;
  bool gone_ = false;
};

}  // namespace quorvex
