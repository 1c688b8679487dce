/*
 * Checks which paths below a display directory confineToDirectory accepts and which file it gives
 * back. Each test builds a real temporary directory tree, since symbolic links and letter case
 * have to be resolved by the file system itself. An accepted path yields the real path of the
 * file; a refused one yields no file and a text that gives the reason.
 */
#include "visit/confine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/real_file_system.h"
#include "support/test_support.h"

namespace quorvex {
namespace {

/// A display directory beside a secret that must never leave the board, with links both
/// ways; the board reaches the directory through a link of its own.
struct Board {
  Board() {
    secret = root.write("secret.txt", "password\n");
    bulletin = root.write("display/BLT-1.ANS", "one\n");
    nested = root.write("display/sub/BLT-2.ANS", "two\n");
    mkdir((root.path + "/display/Folder.ANS").c_str(), 0755);
    // The link's own name lies inside the directory, so only following it reveals that its target
    // is outside.
    EXPECT_EQ(symlink(secret.c_str(), (root.path + "/display/OUT.ANS").c_str()), 0);
    EXPECT_EQ(symlink("BLT-1.ANS", (root.path + "/display/IN.ANS").c_str()), 0);
    EXPECT_EQ(symlink("display", (root.path + "/shown").c_str()), 0);
    // Paths are given through the link, while results are expected under the real directory, so
    // both sides must be resolved before they are compared.
    display = root.path + "/shown/";
  }
  testing::TempDir root;
  std::string secret, bulletin, nested, display;
};

struct ConfineCase {
  const char* name;
  // A leading slash only marks the absolute case; the test then uses the full path of the secret
  // file in its place.
  std::string path;  // after the display directory, unless absolute
  bool allowed;
  std::string realName;  // the file given back, under the real display directory
};

class ConfineTest : public ::testing::TestWithParam<ConfineCase> {};

// Judges the place a path ends at, not its spelling: "sub/../BLT-1.ANS" is accepted,
// "../secret.txt" is refused.
TEST_P(ConfineTest, SendsOnlyFilesInside) {
  Board board;
  RealFileSystem files;
  const ConfineCase& c = GetParam();
  std::string path = c.path[0] == '/' ? board.secret : board.display + c.path;
  Confinement got = confineToDirectory(files, board.display, path);
  if (!c.allowed) {
    EXPECT_FALSE(got.file) << *got.file;
    EXPECT_NE(got.refusal.find("refused"), std::string::npos) << got.refusal;
    return;
  }
  ASSERT_TRUE(got.file) << got.refusal;
  // The temporary directory may itself be reached through a link, so the expected path is resolved
  // too. realpath allocates the result, which is freed below.
  char* real = realpath((board.root.path + "/display/" + c.realName).c_str(), nullptr);
  EXPECT_EQ(*got.file, real);
  free(real);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfineTest,
    ::testing::Values(ConfineCase{"AsNamed", "BLT-1.ANS", true, "BLT-1.ANS"},
                      ConfineCase{"LetterCaseFolded", "blt-1.ans", true, "BLT-1.ANS"},
                      ConfineCase{"BoardSeparators", "SUB\\BLT-2.ANS", true, "sub/BLT-2.ANS"},
                      ConfineCase{"LinkInside", "IN.ANS", true, "BLT-1.ANS"},
                      ConfineCase{"LinkOutside", "OUT.ANS", false, ""},
                      ConfineCase{"DotDot", "../secret.txt", false, ""},
                      ConfineCase{"DotDotBackAndIn", "sub/../BLT-1.ANS", true, "BLT-1.ANS"},
                      ConfineCase{"DotDotBoardSeparators", "..\\SECRET.TXT", false, ""},
                      ConfineCase{"AbsoluteOutside", "/", false, ""},
                      ConfineCase{"Directory", "Folder.ANS", false, ""},
                      ConfineCase{"Missing", "BLT-9.ANS", false, ""},
                      ConfineCase{"TheDirectoryItself", ".", false, ""}),
    [](const ::testing::TestParamInfo<ConfineCase>& info) { return info.param.name; });

// The name holds an escape sequence and matches no file, so it is refused; the raw escape byte
// must not reach the refusal text.
TEST(ConfineRefusalTest, QuotesControlBytesForTheLog) {
  Board board;
  RealFileSystem files;
  Confinement got = confineToDirectory(files, board.display, board.display + "\x1b[2J.ANS");
  EXPECT_FALSE(got.file);
  EXPECT_EQ(got.refusal.find('\x1b'), std::string::npos) << got.refusal;
}

}  // namespace
}  // namespace quorvex
