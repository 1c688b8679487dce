/*
 * Checks confineToDirectory on real files, matching the kind of the opened file against the reason
 * meant for the log. The display path is itself a symbolic link, so the cases show that a link to
 * the folder is accepted while a link leading out of it is refused.
 */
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
    std::string reason;  // empty: opened
  } cases[] = {
      {board.display + "BLT-1.ANS", ""},
      {board.display + "OUT.ANS",
       "it lies outside the display directory, at \"" + board.secret + "\""},
      {board.secret, "it lies outside the display directory, at \"" + board.secret + "\""},
      {board.display + "BLT-9.ANS", "no such file"},
      {board.display + "\x1b[2J.ANS", "no such file"},
  };
  for (const auto& c : cases) {
    Confinement got = confineToDirectory(files, board.display, c.path);
    // The reason and the kind are checked together: a refusal without a reason fails here, and so
    // does an opened file that carries one.
    EXPECT_EQ(got.reason.text(), c.reason) << c.path;
    EXPECT_EQ(got.opened.kind == InsideFile::Opened, c.reason.empty()) << c.path;
  }
}

}  // namespace
}  // namespace quorvex
