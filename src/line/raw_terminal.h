// The terminal in raw mode for the length of a visit, and put back however the visit ends.
#pragma once

#include <optional>
#include <string>

namespace quorvex {

/// The sequence that resets colours and shows the cursor when the terminal is handed back.
inline constexpr char kTerminalReset[] = "\x1b[0m\x1b[?25h";

/// Told to the caller when the host goes on after being stopped from outside.
inline constexpr char kResumed[] = "\r\n[Back at the board: press R to redraw the screen.]\r\n";

/// Holds the terminal on inFd in raw mode until restore() or destruction. SIGTERM, SIGHUP,
/// SIGINT, SIGQUIT and SIGABRT restore it too before the process ends by that signal; SIGTSTP
/// restores it while the process is stopped. Raw mode returns on SIGCONT after any stop.
/// One at a time per process: the signal handlers need the saved mode in one place.
class RawTerminal {
 public:
  RawTerminal() = default;
  ~RawTerminal() { restore(); }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  /// Saves the mode and switches to raw; the failure comes back as its message. With ansi,
  /// the way out also writes kTerminalReset to outFd.
  std::optional<std::string> enter(int inFd, int outFd, bool ansi);
  /// Puts the saved mode back and ends the line; does nothing when not in raw mode.
  void restore();
  /// True from a successful enter() until restore().
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

}  // namespace quorvex
