// The caller's end of the line, as the stand-in host sees it: a script or a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvex {

struct Caller {
  virtual ~Caller() = default;

  /// Sends bytes of the host's output (colour bytes already turned into escape sequences).
  virtual void send(std::string_view bytes) = 0;
  /// Shows a display file's bytes; ansi tells whether it holds escape sequences.
  virtual void showFile(std::string_view content, bool ansi) = 0;
  /// Reads one line of keys; throws CallerHangup when the line drops.
  virtual std::string readLine(int maxLength, int mode) = 0;
  /// Holds until the caller presses Enter.
  virtual void waitForEnter() = 0;
  /// Waits for one of keys, letter case ignored; returns it as it stands in keys.
  virtual char waitForKey(std::string_view keys) = 0;
  /// Tells the caller something from the host itself; hold asks for Enter where it can.
  virtual void notice(std::string_view text, bool hold) = 0;
  /// Waits for the given number of milliseconds.
  virtual void pause(int32_t milliseconds) = 0;
};

/// The key of keys that c stands for, letter case ignored; 0 when none.
char keyInSet(std::string_view keys, unsigned char c);

}  // namespace quorvex
