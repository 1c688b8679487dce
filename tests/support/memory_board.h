// The in-memory board the configuration and viewer tests share: a module at /bbs/QUORVEX.EXE
// with its profile beside it, a display directory /bbs/disp/ holding the menu screen MENU, and
// a colour caller at speed 0 whose last call was 2025-06-01 12:00.
#pragma once

#include <string>
#include <vector>

#include "support/memory_file_system.h"
#include "support/test_support.h"

namespace quorvex::testing {

/// Stamps that lie after and before the board's last call (2025-06-01 12:00).
inline constexpr uint16_t kNewDate = (45 << 9) | (6 << 5) | 2;  // 2025-06-02
inline constexpr uint16_t kOldDate = (45 << 9) | (5 << 5) | 1;  // 2025-05-01

/// Colour and monochrome prompts that tell apart which section was read.
inline const std::string kColourPrompts =
    "[PromptColor]\nMenu=C-Menu>\nMenuNX=C-MenuNX>\nAuto=C-Auto>\nAutoNX=C-AutoNX>\n";
inline const std::string kMonoPrompts =
    "[PromptMono]\nMenu=M-Menu>\nMenuNX=M-MenuNX>\nAuto=M-Auto>\nAutoNX=M-AutoNX>\n";

inline constexpr char kModulePath[] = "/bbs/QUORVEX.EXE";
inline constexpr char kProfilePath[] = "/bbs/QUORVEX.INI";

struct MemoryBoard {
  MemoryBoard() {
    hostData.displayDirectory = "/bbs/disp/";
    hostData.user = lastCallAt(2025, 6, 1, 12, 0);
    files.addFile("/bbs/disp/MENU.ANS", "menu screen");
  }

  /// The caller's terminal shows no colour.
  void mono() { hostData.user.userFlags &= ~kColourTerminal; }

  /// Adds a display file, dated after (isNew) or before the last call.
  void add(const std::string& name, bool isNew, const std::string& content = "bulletin") {
    files.addFile(hostData.displayDirectory + name, content, isNew ? kNewDate : kOldDate);
  }

  MemoryFileSystem files;
  HostData hostData;
};

}  // namespace quorvex::testing
