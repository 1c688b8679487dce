// The shared in-memory board for the viewer's tests, and helpers that spell out the trace
// lines of the menu, prompts and closing screen.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "support/memory_board.h"
#include "support/test_support.h"
#include "support/trace_lines.h"

namespace quorvex::testing {

using Lines = std::vector<std::string>;

/// The parts one after another.
inline Lines cat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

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

/// The shared board, with a profile written for each visit.
struct Board : MemoryBoard {
  /// Runs one visit with the profile's General section holding general (after ShowFile).
  VisitResult run(const std::string& input, const std::vector<std::string>& arguments = {}) {
    files.addFile(kProfilePath, "[General]\nShowFile=MENU\n" + general + colourPrompts +
                                    extraSections + kMonoPrompts);
    return visit(files, hostData, kModulePath, arguments, input, downloadDirectory);
  }

  std::string general = "ListNew=False\n";
  std::string colourPrompts = kColourPrompts;
  std::string extraSections;
  std::optional<std::string> downloadDirectory;
};

}  // namespace quorvex::testing
