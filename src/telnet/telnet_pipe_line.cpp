#include "telnet/telnet_pipe_line.h"

namespace quorvex {

ReadStatus TelnetPipeLine::read(std::string& into, Deadline deadline) {
  // A read that held only telnet commands is no key: wait on for data or the deadline.
  for (;;) {
    std::string wire;
    ReadStatus status = fds_.read(wire, deadline);
    if (status != ReadStatus::Data) return status;
    std::string data = codec_.decode(wire);
    if (!codec_.fault().empty()) {
      fds_.hangUp();
      return ReadStatus::Closed;
    }
    if (!data.empty()) {
      into += data;
      return ReadStatus::Data;
    }
  }
}

bool TelnetPipeLine::write(std::string_view bytes) {
  if (hungUp()) return false;
  return fds_.write(codec_.encode(bytes));
}

}  // namespace quorvex
