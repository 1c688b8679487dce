// A small board for the viewer's tests: a profile beside the module, a display directory
// with a menu screen, and helpers that spell out trace lines.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "host/memory_file_system.h"
#include "standin/trace.h"
#include "support/test_support.h"

namespace quorvex::testing {

using Lines = std::vector<std::string>;

/// The parts one after another.
inline Lines cat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

/// The trace line of a write of these bytes.
inline std::string written(std::string_view bytes) {
  return "write " + quoteTrace(bytes);
}

/// Stamps that lie after and before the board's last call (2025-06-01 12:00).
inline constexpr uint16_t kNewDate = (45 << 9) | (6 << 5) | 2;  // 2025-06-02
inline constexpr uint16_t kOldDate = (45 << 9) | (5 << 5) | 1;  // 2025-05-01

/// The prompts of the profile; colour and monochrome ones differ so tests can tell them apart.
inline constexpr char kColourPrompts[] =
    "[PromptColor]\nMenu=C-Menu>\nMenuNX=C-MenuNX>\nAuto=C-Auto>\nAutoNX=C-AutoNX>\n";
inline constexpr char kMonoPrompts[] =
    "[PromptMono]\nMenu=M-Menu>\nMenuNX=M-MenuNX>\nAuto=M-Auto>\nAutoNX=M-AutoNX>\n";

/// The title line of the closing screen as the trace shows it, five frames and the return.
inline Lines closingScreen() {
  Lines lines{R"(write "\x0c")"};
  for (int attribute : {8, 7, 15, 7, 8}) {
    lines.push_back("cursor 17 10");
    lines.push_back("colour " + std::to_string(attribute));
    lines.push_back(R"(write "Quorvex v.1.16 (c) 2026 the Quorvex developers")");
    lines.push_back("pause 145");
  }
  lines.push_back("return");
  return lines;
}

/// A prompt with the updated-bulletins list switched off: line feed, prompt, what was typed.
inline Lines prompt(const std::string& text, const std::string& typed) {
  return {R"(write "\x0a")", written(text), "readLine 4 0x80 " + quoteTrace(typed)};
}

/// The menu screen shown again.
inline Lines menuScreen() {
  return {R"(write "\x0c")", R"(menu 5 "MENU")"};
}

/// A colour caller at speed 0 whose last call was 2025-06-01 12:00, a menu screen MENU and
/// a profile at /bbs/QUORVEX.INI beside the module /bbs/QUORVEX.EXE.
struct Board {
  Board() {
    hostData.displayDirectory = "/bbs/disp/";
    hostData.user = lastCallAt(2025, 6, 1, 12, 0);
    files.addFile("/bbs/disp/MENU.ANS", "menu screen");
  }

  /// Adds a display file, dated after (isNew) or before the last call.
  void add(const std::string& name, bool isNew, const std::string& content = "bulletin") {
    files.addFile(hostData.displayDirectory + name, content, isNew ? kNewDate : kOldDate);
  }

  void mono() { hostData.user.userFlags &= ~kColourTerminal; }

  /// Runs one visit with the profile's General section holding general (after ShowFile).
  VisitResult run(const std::string& input, const std::vector<std::string>& arguments = {}) {
    files.addFile("/bbs/QUORVEX.INI", "[General]\nShowFile=MENU\n" + general + colourPrompts +
                                          extraSections + kMonoPrompts);
    return visit(files, hostData, "/bbs/QUORVEX.EXE", arguments, input, downloadDirectory);
  }

  MemoryFileSystem files;
  HostData hostData;
  std::string general = "ListNew=False\n";
  std::string colourPrompts = kColourPrompts;
  std::string extraSections;
  std::optional<std::string> downloadDirectory;
};

}  // namespace quorvex::testing
