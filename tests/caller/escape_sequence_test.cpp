// The grammar of the escape sequences a caller's terminal sends.
#include "caller/escape_sequence.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvex {
namespace {

struct GrammarCase {
  const char* name;
  std::string bytes;
  size_t length;
  SequenceEnd end;
  char introducer;
  std::string parameters;
  std::string intermediates;
  char final;
};

std::string longParameters(size_t count) {
  return "\x1b[" + std::string(count, '1') + "m";
}

TEST(EscapeSequence, ReadsControlSequencesSs3AndEscapeWithAKey) {
  using End = SequenceEnd;
  const GrammarCase cases[] = {
      {"cursor up", "\x1b[A7", 3, End::Complete, '[', "", "", 'A'},
      {"parameters", "\x1b[1;5C+", 6, End::Complete, '[', "1;5", "", 'C'},
      {"F5", "\x1b[15~x", 5, End::Complete, '[', "15", "", '~'},
      {"an intermediate", "\x1b[2 q", 5, End::Complete, '[', "2", " ", 'q'},
      {"private parameters", "\x1b[?25h", 6, End::Complete, '[', "?25", "", 'h'},
      {"F1 as SS3", "\x1bOPq", 3, End::Complete, 'O', "", "", 'P'},
      {"SS3 takes any byte", std::string("\x1bO\x01", 3), 3, End::Complete, 'O', "", "", '\x01'},
      {"Alt-x",
       "\x1b"
       "x",
       2, End::Complete, 'x', "", "", 0},
      {"Escape twice", "\x1b\x1b[A", 2, End::Complete, '\x1b', "", "", 0},
      // Cut short by the end of what was read: a later read may finish them.
      {"a lone Escape", "\x1b", 1, End::Unfinished, 0, "", "", 0},
      {"ESC [ alone", "\x1b[", 2, End::Unfinished, '[', "", "", 0},
      {"parameters so far", "\x1b[12", 4, End::Unfinished, '[', "12", "", 0},
      {"an intermediate so far", "\x1b[1 ", 4, End::Unfinished, '[', "1", " ", 0},
      {"ESC O alone", "\x1bO", 2, End::Unfinished, 'O', "", "", 0},
      // Garbage: the sequence is what came before the byte that cannot continue it.
      {"a control byte",
       "\x1b[1\x01"
       "2",
       3, End::Broken, '[', "1", "", 0},
      {"a parameter after an intermediate", "\x1b[ 1A", 3, End::Broken, '[', "", " ", 0},
      {"a byte above ASCII", "\x1b[1\xc4", 3, End::Broken, '[', "1", "", 0},
      {"another Escape", "\x1b[1\x1b[A", 3, End::Broken, '[', "1", "", 0},
      // Read whole however long: the one who takes it bounds it.
      {"over-long", longParameters(100) + "7", 103, End::Complete, '[', std::string(100, '1'), "",
       'm'},
      {"over-long so far", "\x1b[" + std::string(5000, ';'), 5002, End::Unfinished, '[',
       std::string(5000, ';'), "", 0},
  };
  for (const GrammarCase& c : cases) {
    SCOPED_TRACE(c.name);
    EscapeSequence got = readEscapeSequence(c.bytes);
    EXPECT_EQ(got.length, c.length);
    EXPECT_EQ(got.end, c.end);
    EXPECT_EQ(got.introducer, c.introducer);
    EXPECT_EQ(got.parameters, c.parameters);
    EXPECT_EQ(got.intermediates, c.intermediates);
    EXPECT_EQ(got.final, c.final);
  }
}

// However a terminal's bytes are split across reads, what came so far is a sequence still
// arriving, never a shorter one that is complete.
TEST(EscapeSequence, EverySplitOfACompleteSequenceIsUnfinished) {
  for (std::string whole : {std::string("\x1b[1;5C"), std::string("\x1b[24;80R"),
                            std::string("\x1bOP"), std::string("\x1b[2 q"), longParameters(40)}) {
    SCOPED_TRACE(::testing::PrintToString(whole));
    for (size_t cut = 1; cut < whole.size(); ++cut) {
      EscapeSequence part = readEscapeSequence(std::string_view(whole).substr(0, cut));
      EXPECT_EQ(part.end, SequenceEnd::Unfinished) << cut;
      EXPECT_EQ(part.length, cut);
    }
    EXPECT_EQ(readEscapeSequence(whole).end, SequenceEnd::Complete);
  }
}

TEST(EscapeSequence, TellsACursorPositionReportAndWhatMayStillBecomeOne) {
  struct {
    std::string bytes;
    bool report;
    bool mayBecome;
  } cases[] = {
      {"\x1b[24;80R", true, false},
      {"\x1b[R", true, false},
      {"\x1b[24;80", false, true},
      {"\x1b[", false, true},
      {"\x1b", false, true},
      {"\x1b[?24;80R", false, false},  // a private answer is no position
      {"\x1b[24;80 R", false, false},
      {"\x1b[24:80R", false, false},
      {"\x1b[24;80r", false, false},
      {"\x1b[24:8", false, false},
      {"\x1b[24 ", false, false},
      {"\x1bO", false, false},
      {"\x1b[24\x01", false, false},
      {"\x1b[A", false, false},
  };
  for (const auto& c : cases) {
    EscapeSequence sequence = readEscapeSequence(c.bytes);
    EXPECT_EQ(isPositionReport(sequence), c.report) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(mayBecomePositionReport(sequence), c.mayBecome) << ::testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace quorvex
