// A real terminal emulator for end-to-end tests: a command in a detached tmux pane, its
// screen read back as text the way a caller sees it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace quorvex::testing {

/// text in single quotes for sh.
std::string shellQuote(const std::string& text);

struct TmuxPane {
  /// A private tmux server named after name; kill it when done.
  explicit TmuxPane(const std::string& name);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  /// False when tmux is not installed.
  static bool available();
  /// Starts command under sh in a pane of columns x rows with a UTF-8 locale; the
  /// sanitizer settings of this process go along.
  bool start(const std::string& command, int columns = 80, int rows = 25);
  /// The pane's text now (with colour sequences, and the rows scrolled off the top, when
  /// asked).
  std::string capture(bool colours = false, bool history = false) const;
  /// Polls the pane until ready says yes (within a generous bound); the screen that did
  /// is kept in seen.
  bool waitFor(const std::function<bool(const std::string&)>& ready);
  /// Waits until text is on the screen, and gone is not.
  bool shows(const std::string& text, const std::string& gone = "");
  /// Types keys literally.
  void type(const std::string& keys) const;
  /// Presses a key by its tmux name (Enter, C-c).
  void press(const std::string& keyName) const;
  /// Types keys literally, then Enter.
  void enter(const std::string& keys) const;

  std::string socket;
  std::string seen;  // the screen the last wait accepted
};

}  // namespace quorvex::testing
