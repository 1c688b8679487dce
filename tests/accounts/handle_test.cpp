#include "accounts/handle.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

struct HandleCase {
  std::string text;
  bool valid;
};

TEST(Handle, OneToThirtyPrintableAsciiCharactersWithoutOuterBlanks) {
  const HandleCase cases[] = {
      {"a", true},
      {"Sysop", true},
      {"The Dark Knight", true},
      {"~!@#$%^&*()_+{}|:\"<>?`-=[]\\;',./", false},  // 33 characters
      {"~!@#$%^&*()_+{}|:\"<>?`-=[]\\;'", true},      // 30, every kind of punctuation
      {std::string(30, 'x'), true},
      {std::string(31, 'x'), false},
      {"", false},
      {" lead", false},
      {"trail ", false},
      {" ", false},
      {"tab\there", false},
      {"bell\x07", false},
      {"del\x7f", false},
      {"caf\xc3\xa9", false},  // UTF-8
      {"caf\x82", false},      // CP437
      {std::string("nul\0here", 8), false},
  };
  for (const HandleCase& c : cases) {
    std::optional<std::string> problem = handleProblem(c.text);
    EXPECT_EQ(!problem, c.valid) << '"' << c.text << '"';
    // What the caller typed may have been a password: the message never repeats it.
    if (problem && c.text.size() > 3) {
      EXPECT_EQ(problem->find(c.text), std::string::npos);
    }
  }
}

TEST(Handle, FoldsAsciiLettersOnlyWhateverTheLocale) {
  EXPECT_EQ(foldHandle("SysOp Z"), "sysop z");
  EXPECT_EQ(foldHandle("a-Z_09[]@`{}"), "a-z_09[]@`{}");  // neighbours of the letter ranges
  EXPECT_EQ(foldHandle("alice"), foldHandle("ALICE"));
  EXPECT_NE(foldHandle("alice"), foldHandle("al1ce"));
}

}  // namespace
}  // namespace quorvex
