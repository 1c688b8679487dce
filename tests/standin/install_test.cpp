// What a packager installs: the program, its manual page, the README and the sample board,
// into any prefix, and a program that tells its version.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "standin/version.h"
#include "support/test_support.h"
#include "viewer/run_state.h"

namespace quorvex {
namespace {

// Runs CMake's install step on the finished build into a temporary directory, so the real system
// is not touched and the files found there can only come from this install.
TEST(Install, PutsEverythingUnderThePrefix) {
  testing::TempDir prefix;
  std::string out, err;
  ASSERT_EQ(testing::runProgram(
                QUORVEX_CMAKE, {"--install", QUORVEX_BUILD_DIR, "--prefix", prefix.path}, out, err),
            0)
      << err;
  for (const char* file : {"bin/quorvex", "share/man/man1/quorvex.1", "share/doc/quorvex/README.md",
                           "share/quorvex/samples/QUORVEX.INI"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix.path + "/" + file)) << file;
  }
  std::string manPage = testing::readWholeFile(prefix.path + "/share/man/man1/quorvex.1");
  // The version is looked for within quotes after the program's name, so a page filled in with
  // another version fails here.
  EXPECT_NE(manPage.find(std::string("\"quorvex ") + kQuorvexVersion + "\""), std::string::npos);
  // Matches any name in capitals between two @ signs, the form CMake replaces when it fills in a
  // template.
  EXPECT_FALSE(std::regex_search(manPage, std::regex("@[A-Z_]+@")))
      << "a placeholder was left unfilled";

  // Runs the installed copy, not the one in the build tree. Its output must match to the last
  // newline, with nothing on the error stream.
  ASSERT_EQ(testing::runProgram(prefix.path + "/bin/quorvex", {"--version"}, out, err), 0) << err;
  EXPECT_EQ(out, std::string("quorvex ") + kQuorvexVersion + "\n");
  EXPECT_EQ(err, "");
}

// The two constants are kept separately and have to be changed together. STREQ compares their
// text, not their pointers.
TEST(Install, TheVersionIsTheOneTheClosingTitleShows) {
  EXPECT_STREQ(kQuorvexVersion, kProgramVersion)
      << "the project VERSION in CMakeLists.txt and the module's title disagree";
}

}  // namespace
}  // namespace quorvex
