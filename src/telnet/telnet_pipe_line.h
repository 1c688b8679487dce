// A telnet stream on a pair of descriptors: a board that keeps no telnet layer of its own
// passes its caller's raw telnet bytes on a door's standard input and output.
#pragma once

#include <string>
#include <string_view>

#include "line/fd_line.h"
#include "line/line.h"
#include "telnet/telnet_codec.h"

namespace quorvex {

/// Frames bytes only: the board negotiated before the door started, so nothing is offered
/// or answered. The descriptors stay open and as they are.
class TelnetPipeLine final : public Line {
 public:
  TelnetPipeLine(int inFd, int outFd) : fds_(inFd, outFd), codec_(TelnetMode::Inherited) {}

  ReadStatus read(std::string& into, Deadline deadline) override;
  bool write(std::string_view bytes) override;
  WindowSize windowSize() override { return codec_.windowSize(); }
  bool hungUp() const override { return fds_.hungUp(); }
  std::chrono::milliseconds sequenceTail() const override { return std::chrono::milliseconds(500); }

 private:
  FdLine fds_;
  TelnetCodec codec_;
};

}  // namespace quorvex
