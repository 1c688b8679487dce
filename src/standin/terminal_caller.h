// A caller sitting at this terminal: keys read one at a time in raw mode, output as UTF-8.
#pragma once

#include <string>

#include "standin/caller.h"
#include "standin/key_decoder.h"

namespace quorvex {

struct TerminalCaller : Caller {
  /// inFd must already be in raw mode (RawTerminal). With cp437, bytes go out unchanged.
  TerminalCaller(int inFd, int outFd, bool cp437) : inFd(inFd), outFd(outFd), cp437(cp437) {}

  void send(std::string_view bytes) override;
  void showFile(std::string_view content, bool ansi) override;
  std::string readLine(int maxLength, int mode) override;
  void waitForEnter() override;
  char waitForKey(std::string_view keys) override;
  void notice(std::string_view text, bool hold) override;
  void pause(int32_t milliseconds) override;

  /// The next keypress, an escape sequence whole; throws CallerHangup when the terminal is
  /// gone or the caller presses Ctrl-C or Ctrl-D.
  Key nextKey();
  /// Writes bytes as they are; throws CallerHangup when the terminal is gone.
  void put(std::string_view bytes);

  int inFd;
  int outFd;
  bool cp437;
  std::string pending;  // bytes read but not yet taken as keys
  std::string lastKey;  // the bytes of the key nextKey returned
};

}  // namespace quorvex
