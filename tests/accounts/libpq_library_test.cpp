// libpq is opened only by a PostgreSQL store: a run without one maps none of it, and a board
// without the library installed learns which package to install, not a loader crash.
#include "accounts/libpq_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace quorvex {
namespace {

TEST(Libpq, UnusableLibraryIsRefusedNamingThePackage) {
  struct Case {
    const char* library;
    const char* reason;  // part of the loader's own words, kept after ours
  };
  const std::vector<Case> cases = {
      {"libpq-not-installed.so.5", "libpq-not-installed.so.5"},
      {"libc.so.6", "PQconninfoParse"},  // opens, but is not libpq
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_EQ(openLibpq(c.library, problem), nullptr) << c.library;
    EXPECT_NE(problem.find("(Debian package libpq5)"), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
  }
}

TEST(Libpq, InstalledLibraryGivesEveryFunction) {
  std::string problem;
  std::unique_ptr<Libpq> functions = openLibpq(kLibpqName, problem);
  ASSERT_NE(functions, nullptr) << problem;
  EXPECT_NE(functions->PQgetisnull, nullptr);
}

TEST(Libpq, ProgramStartsWithoutIt) {
  // The dynamic loader lists what it maps at start-up and stops there.
  std::string out, err;
  ASSERT_EQ(
      testing::runProgram("/usr/bin/env", {"LD_TRACE_LOADED_OBJECTS=1", QUORVEX_BINARY}, out, err),
      0)
      << err;
  EXPECT_NE(out.find("libc.so"), std::string::npos) << out;
  EXPECT_EQ(out.find("libpq"), std::string::npos) << out;
}

}  // namespace
}  // namespace quorvex
