// A line over a pair of file descriptors: the terminal the host runs at, or standard input
// and output handed over by a board.
#pragma once

#include "line/line.h"

namespace quorvex {

struct FdLine : Line {
  /// inFd and outFd stay open and as they are; the window size is asked of inFd.
  FdLine(int inFd, int outFd) : inFd(inFd), outFd(outFd) {}

  ReadStatus read(std::string& into, Deadline deadline) override;
  bool write(std::string_view bytes) override;
  WindowSize windowSize() override;
  bool hungUp() const override { return gone; }

  int inFd;
  int outFd;
  bool gone = false;
};

}  // namespace quorvex
