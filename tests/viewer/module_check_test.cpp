// The board check over an in-memory board: files that exist but cannot be read are problems,
// named by the path they were found under.
#include "viewer/module_check.h"

#include <gtest/gtest.h>

#include "support/memory_file_system.h"
#include "viewer_fixture.h"

namespace quorvex::testing {
namespace {

/// "problem: where: text" or "note: ...", as the check prints a finding.
std::vector<std::string> printed(const std::vector<Finding>& findings) {
  std::vector<std::string> lines;
  for (const Finding& finding : findings) {
    lines.push_back(std::string(isProblem(finding.kind) ? "problem: " : "note: ") + finding.where +
                    ": " + finding.text);
  }
  return lines;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct CheckedBoard {
  CheckedBoard() {
    hostData.displayDirectory = "/bbs/disp/";
    files.addFile("/bbs/QUORVEX.INI",
                  std::string("[General]\nShowFile=MENU\n") + kColourPrompts + kMonoPrompts);
  }
  std::vector<std::string> check() {
    return printed(checkModule(files, hostData, {"/bbs/quorvex.exe"}, false));
  }
  MemoryFileSystem files;
  HostData hostData;
};

TEST(ModuleCheck, UnreadableMenuScreenAndBulletinsAreProblems) {
  CheckedBoard board;
  board.files.addUnreadableFile("/bbs/disp/MENU.ANS");
  board.files.addFile("/bbs/disp/BLT-1.ANS", "one");
  board.files.addUnreadableFile("/bbs/disp/BLT-1.ASC");
  board.files.addUnreadableFile("/bbs/disp/BLT-1.TXT");  // never opened: no matter
  std::vector<std::string> lines = board.check();
  EXPECT_TRUE(has(lines,
                  "problem: /bbs/disp/MENU.ANS: cannot read the menu screen: permission denied, "
                  "so callers see no menu"));
  EXPECT_TRUE(has(lines,
                  "problem: /bbs/disp/BLT-1.ASC: cannot read bulletin 1: permission denied, so "
                  "the host can neither show nor send this file"));
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with("problem: "); }),
            2);
}

TEST(ModuleCheck, TheProfileIsNamedAsFoundAndAnUnreadableOneIsAProblem) {
  CheckedBoard board;
  board.files.addFile("/bbs/disp/MENU.ANS", "menu");
  // The module's path gives quorvex.INI; the file is stored as QUORVEX.INI.
  EXPECT_TRUE(has(board.check(),
                  "note: /bbs/QUORVEX.INI: the profile in use (the module's path with .INI for "
                  "its extension)"));
  board.files.addUnreadableFile("/bbs/QUORVEX.INI");
  EXPECT_TRUE(has(board.check(),
                  "problem: /bbs/QUORVEX.INI: the profile in use (the module's path with .INI for "
                  "its extension) cannot be read: permission denied, so every setting takes its "
                  "default"));
}

}  // namespace
}  // namespace quorvex::testing
