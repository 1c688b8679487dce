// The caller's connection, whatever carries it: a terminal, a telnet socket, an inherited
// socket, standard input and output, a WebSocket. Everything the caller sees is drawn above
// this seam, once for every kind of line.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace quorvex {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

/// The far end's window in character cells.
struct WindowSize {
  int columns = 80;
  int rows = 24;
};

enum class ReadStatus { Data, Timeout, Closed };

struct Line {
  virtual ~Line() = default;

  /// Appends to into the bytes that arrive before deadline (transport framing removed);
  /// Timeout when none came in time, Closed when the far end is gone.
  virtual ReadStatus read(std::string& into, Deadline deadline) = 0;
  /// Sends all of bytes (transport framing added); false when the far end is gone or has
  /// stopped reading for too long, which the caller treats as a hangup.
  virtual bool write(std::string_view bytes) = 0;
  /// The far end's window; 80x24 when it cannot tell.
  virtual WindowSize windowSize() = 0;
  /// True once a read or write has found the far end gone.
  virtual bool hungUp() const = 0;

  /// How long the tail of an escape sequence may take to follow its ESC on this line.
  virtual std::chrono::milliseconds sequenceTail() const { return std::chrono::milliseconds(50); }
  /// False when the far end echoes typed keys itself, so the host must not.
  virtual bool hostEchoes() const { return true; }
};

}  // namespace quorvex
