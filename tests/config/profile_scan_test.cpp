// The profile line scanner: every line classified the way the profile reader treats it.
#include "config/profile_scan.h"

#include <gtest/gtest.h>

#include <string>

#include "config/profile_reader.h"

namespace quorvex {
namespace {

// Feeds text to scanProfile and checks the kind, name and value it gives each line, then the line
// numbers and the header each line is tied to. A LineCase holds a single line, which the
// parameterised test scans on its own. The last test scans a whole profile and then runs
// findSection and findKey over similar text, so that the scanner and the reader are held to the
// same idea of where a section ends.
struct LineCase {
  const char* what;
  std::string text;  // one line
  ProfileLineKind kind;
  const char* name;
  const char* value;
};

void PrintTo(const LineCase& c, std::ostream* out) {
  *out << '"' << c.what << '"';
}

class ScanLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ScanLine, ClassifiesAsTheReaderReads) {
  const LineCase& c = GetParam();
  std::vector<ProfileLine> lines = scanProfile(c.text);
  // The size is asserted first because the checks below index element 0.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, c.kind);
  EXPECT_EQ(lines[0].name, c.name);
  EXPECT_EQ(lines[0].value, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ScanLine,
    ::testing::Values(
        LineCase{"header", "[General]", ProfileLineKind::Header, "General", ""},
        LineCase{"text after the bracket", "[General] main", ProfileLineKind::Header, "General",
                 ""},
        LineCase{"indented header", "  [PromptMono]", ProfileLineKind::IndentedHeader, "PromptMono",
                 ""},
        LineCase{"no closing bracket", "[PromptColor", ProfileLineKind::BrokenHeader, "", ""},
        LineCase{"blanks around =", "  NewOnly = True  ", ProfileLineKind::Key, "NewOnly", "True"},
        LineCase{"key alone", "RootName", ProfileLineKind::Key, "RootName", ""},
        LineCase{"key and = alone", "RootName=", ProfileLineKind::Key, "RootName", ""},
        LineCase{"value with blanks and colour bytes",
                 "Menu=\x07"
                 "Pick one: ",
                 ProfileLineKind::Key, "Menu",
                 "\x07"
                 "Pick one:"},
        LineCase{"CR line end", "Text=x\r", ProfileLineKind::Key, "Text", "x"},
        LineCase{"words without =", "this is a comment", ProfileLineKind::Other, "", ""},
        LineCase{"= without a key", "=value", ProfileLineKind::Other, "", ""},
        LineCase{"blank", "   \t", ProfileLineKind::Other, "", ""}));

TEST(ScanProfile, NumbersLinesAndTiesEachToTheHeaderTheKeySearchStopsAt) {
  // The indented header does not start a section: Menu below it still belongs to [General].
  std::vector<ProfileLine> lines = scanProfile(
      "Early=1\r\n[General]\r\nNewOnly=1\r\n  [PromptMono]\r\nMenu=x\r\n"
      "[x]\r\nAuto=y\r\n\x1A"
      "Hidden=1\r\n");
  ASSERT_EQ(lines.size(), 7u);
  // These are indexes into lines, counted from 0, while number counts from 1. -1 means that no
  // header stands above; a header is tied to itself, as at index 1 and 5. Hidden=1 follows the
  // Ctrl-Z and gets no entry, which leaves 7.
  const int expectedHeader[] = {-1, 1, 1, 1, 1, 5, 5};
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].number, static_cast<int>(i) + 1);
    EXPECT_EQ(lines[i].header, expectedHeader[i]) << "line " << i + 1;
  }
  // The reader agrees: Menu is found in [General] across the indented header.
  ProfileCursor cursor("[General]\r\nNewOnly=1\r\n  [PromptMono]\r\nMenu=x\r\n");
  std::string value;
  // The section has to be found first: findKey goes on from where findSection left the cursor.
  ASSERT_TRUE(findSection(cursor, "General"));
  EXPECT_TRUE(findKey(cursor, "Menu", value));
  EXPECT_EQ(value, "x");
}

}  // namespace
}  // namespace quorvex
