#include <gtest/gtest.h>

#include <string>

#include "host/file_system.h"

namespace quorvex {
namespace {

struct NameCase {
  const char* pattern;
  const char* name;
  bool matches;
};

class DosNameMatchesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(DosNameMatchesTest, MatchesLikeTheBoard) {
  const NameCase& c = GetParam();
  EXPECT_EQ(dosNameMatches(c.pattern, c.name), c.matches)
      << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
}

const NameCase kNameCases[] = {
    // Letter case is ignored on both sides.
    {"BLT-*.A*", "BLT-7.ANS", true},
    {"BLT-*.A*", "blt-7.ans", true},
    {"blt-*.a*", "BLT-7.ASC", true},
    {"BLT-7.ANS", "Blt-7.AnS", true},
    // '*' is any run, the empty run included; '?' exactly one character.
    {"BLT-*.A*", "BLT-.A", true},
    {"BLT-*.A*", "BLT-123.A01", true},
    {"BLT-?.ASC", "BLT-7.ASC", true},
    {"BLT-?.ASC", "BLT-17.ASC", false},
    {"BLT-?.ASC", "BLT-.ASC", false},
    {"B*7*.A?S", "BLT-17X.ANS", true},
    {"*", "README", true},
    {"*.*", "BLT-7.ANS", true},
    // Name and extension are matched apart: '*' never runs across the dot.
    {"BLT*", "BLT-7.ANS", false},
    {"*S", "BLT-7.ANS", false},
    {"BLT-*.A*", "BLT-7", false},
    {"BLT-*.A*", "BLT-7.XANS", false},
    {"*.ANS", "BLT.7.ANS", false},
    // More than one dot, or an extension longer than three, never matches.
    {"*.*", "BLT-7.ASC.bak", false},
    {"*.A*", "BLT-7.ANS~", false},
    {"*.*", "BLT-7.ANSI", false},
    {"BLT-7.ANSI", "BLT-7.ANSI", false},
    {"*.*", "a.b.c", false},
    // A name without a dot has an empty extension.
    {"BLT-7", "BLT-7", true},
    {"BLT-7.", "BLT-7", true},
    {"BLT-7.*", "BLT-7", true},
    {"BLT-7.?", "BLT-7", false},
    {"BLT-7", "BLT-7.ANS", false},
    // Names may be longer than eight characters.
    {"BULLETIN-*.A*", "BULLETIN-123.ANS", true},
    {"*.ASC", "averyveryverylongname.asc", true},
    {"BULLETIN.ASC", "BULLETIN-LONG.ASC", false},
    // Patterns with backtracking stars still end.
    {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    {"", "", true},
    {"", "x", false},
};

// Named by their place in the table: the default name prints the case's pointers, which
// differ from run to run, so ctest's filter would find no test to run.
INSTANTIATE_TEST_SUITE_P(Table, DosNameMatchesTest, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

TEST(SplitDirectory, CutsAtTheLastSeparatorOfEitherKind) {
  struct {
    const char* path;
    const char* directory;
    const char* name;
  } cases[] = {
      {"/dsp/BLT-*.A*", "/dsp/", "BLT-*.A*"},
      {"/dsp/BULL\\B-*.A*", "/dsp/BULL\\", "B-*.A*"},
      {"C:\\PCB\\GEN\\BLT-*.A*", "C:\\PCB\\GEN\\", "BLT-*.A*"},
      {"BLT-*.A*", "", "BLT-*.A*"},
      {"dir/", "dir/", ""},
  };
  for (const auto& c : cases) {
    auto [directory, name] = splitDirectory(c.path);
    EXPECT_EQ(directory, c.directory) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

}  // namespace
}  // namespace quorvex
