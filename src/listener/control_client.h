// The sysop's side of a running board's control socket (DIR/control): one request line
// sent, one answer read. The board's side is control_socket.cpp; the exchange is described
// under "Who is on" in doc/architecture.md.
#pragma once

#include <string>

namespace quorvex {

/// The control socket of the board in folder boardDirectory.
std::string controlSocketPath(const std::string& boardDirectory);

/// What a running board answered, or why it could not be asked.
struct ControlReply {
  bool reached = false;  // false: no board answered; why holds the reason
  bool ok = false;       // the board did what was asked; body is its answer
  std::string body;      // the answer after "ok", or the error's text
  std::string why;       // when not reached: "no board is running in DIR", or another
};

/// Sends request (one line, without its line break) to the board running in
/// boardDirectory and reads its whole answer, within a few seconds.
ControlReply askRunningBoard(const std::string& boardDirectory, const std::string& request);

}  // namespace quorvex
