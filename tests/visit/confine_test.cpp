#include "visit/confine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "host/real_file_system.h"
#include "support/test_support.h"

namespace quorvex {
namespace {

/// A display directory reached through a link of the board's own, with a link leading out.
struct Board {
  Board() {
    secret = root.write("secret.txt", "password\n");
    root.write("display/BLT-1.ANS", "one\n");
    EXPECT_EQ(symlink(secret.c_str(), (root.path + "/display/OUT.ANS").c_str()), 0);
    EXPECT_EQ(symlink("display", (root.path + "/shown").c_str()), 0);
    display = root.path + "/shown/";
  }
  testing::TempDir root;
  std::string secret, display;
};

TEST(Confine, OpensInsideAndSaysWhyElseForTheLog) {
  Board board;
  RealFileSystem files;
  struct {
    std::string path;
    std::string refusal;  // empty: opened
  } cases[] = {
      {board.display + "BLT-1.ANS", ""},
      {board.display + "OUT.ANS", "download of \"" + board.display +
                                      "OUT.ANS\" refused: it lies outside the display "
                                      "directory, at \"" +
                                      board.secret + "\""},
      {board.secret, "download of \"" + board.secret +
                         "\" refused: it lies outside the display directory, at \"" + board.secret +
                         "\""},
      {board.display + "BLT-9.ANS",
       "download of \"" + board.display + "BLT-9.ANS\" refused: no such file"},
      // Control bytes in a name never reach the log as they are.
      {board.display + "\x1b[2J.ANS",
       "download of \"" + board.display + "\\x1b[2J.ANS\" refused: no such file"},
  };
  for (const auto& c : cases) {
    Confinement got = confineToDirectory(files, board.display, c.path);
    EXPECT_EQ(got.refusal, c.refusal) << c.path;
    EXPECT_EQ(got.opened.kind == InsideFile::Opened, c.refusal.empty()) << c.path;
  }
}

}  // namespace
}  // namespace quorvex
