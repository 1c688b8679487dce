// A caller whose keystrokes come from a script, one line per read.
#pragma once

#include <cstdio>

#include "caller/caller.h"

namespace quorvex {

struct ScriptedCaller : Caller {
  /// With utf8, code page 437 goes out as UTF-8 (output is a terminal), else unchanged.
  ScriptedCaller(FILE* input, FILE* output, FILE* notices, bool utf8 = false)
      : input(input), output(output), notices(notices), utf8(utf8) {}

  void send(std::string_view bytes) override;
  void showFile(std::string_view content, bool ansi) override;
  std::string readLine(int maxLength, int mode) override;
  void waitForEnter() override;
  char waitForKey(std::string_view keys) override;
  void notice(std::string_view text, bool hold) override;
  void pause(int32_t) override {}

  /// The next script line without its line end; throws CallerHangup at the end of input.
  std::string nextLine();
  /// Writes bytes to output; throws CallerHangup when they cannot be written.
  void put(std::string_view bytes);

  FILE* input;
  FILE* output;
  FILE* notices;
  bool utf8;
};

}  // namespace quorvex
