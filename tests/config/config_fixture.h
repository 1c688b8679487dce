// A small in-memory board for the configuration tests: a module at /bbs/QUORVEX.EXE, its
// profile beside it, a display directory with a menu screen, and trace-line helpers.
#pragma once

#include <dirent.h>

#include <string>
#include <vector>

#include "host/memory_file_system.h"
#include "standin/trace.h"
#include "support/test_support.h"

namespace quorvex::testing {

/// The trace line of a write of these bytes.
inline std::string written(std::string_view bytes) {
  return "write " + quoteTrace(bytes);
}

/// The trace line of the Enter request that follows every failure message.
inline const std::string kEnterAfterMessage = written(
    "\n"
    "\x07"
    "Press ["
    "\x03"
    "Enter"
    "\x07"
    "] to continue...\t");

/// Stamps after and before the board's last call (2025-06-01 12:00).
inline constexpr uint16_t kAfterLastCall = (45 << 9) | (6 << 5) | 2;   // 2025-06-02
inline constexpr uint16_t kBeforeLastCall = (45 << 9) | (5 << 5) | 1;  // 2025-05-01

/// Colour and monochrome prompts that tell apart which section was read.
inline const std::string kColourSection =
    "[PromptColor]\nMenu=C-Menu>\nMenuNX=C-MenuNX>\nAuto=C-Auto>\nAutoNX=C-AutoNX>\n";
inline const std::string kMonoSection =
    "[PromptMono]\nMenu=M-Menu>\nMenuNX=M-MenuNX>\nAuto=M-Auto>\nAutoNX=M-AutoNX>\n";

inline constexpr char kModulePath[] = "/bbs/QUORVEX.EXE";
inline constexpr char kProfilePath[] = "/bbs/QUORVEX.INI";

struct ConfigBoard {
  ConfigBoard() {
    hostData.displayDirectory = "/bbs/disp/";
    hostData.user = lastCallAt(2025, 6, 1, 12, 0);
    files.addFile("/bbs/disp/MENU.ANS", "menu screen");
  }

  void mono() { hostData.user.userFlags &= ~kColourTerminal; }
  void profile(const std::string& text) { files.addFile(kProfilePath, text); }
  /// Adds a display file dated after (isNew) or before the last call.
  void add(const std::string& name, bool isNew) {
    files.addFile(hostData.displayDirectory + name, "bulletin",
                  isNew ? kAfterLastCall : kBeforeLastCall);
  }
  VisitResult run(const std::string& input, const std::vector<std::string>& arguments = {}) {
    return visit(files, hostData, kModulePath, arguments, input);
  }

  MemoryFileSystem files;
  HostData hostData;
};

/// True when the closing title screen was shown.
inline bool showedClosingScreen(const VisitResult& result) {
  return result.contains("pause 145");
}

/// How many file descriptors this process has open.
inline int openDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

}  // namespace quorvex::testing
