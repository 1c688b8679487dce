/*
 * Checks parseDropFile on text held in memory, for the three drop file formats, and callerHandle
 * on its result. The good cases start from a fixture, change one line or the line ends, and
 * compare the parsed DropFile with an expected one built by the matching Read helper and adjusted
 * through changed. The broken cases compare the whole error message, line number included, and
 * check that the result was not touched. A last sweep puts junk into the lines of DOOR.SYS and
 * searches the messages for the password. Rows edit by line number, so they depend on the
 * fixtures' line order.
 */
#include "door/drop_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "door/drop_file_fixtures.h"

namespace quorvex {
namespace {

using testing::door32Sys;
using testing::doorSys;
using testing::dorInfo;
using testing::firstLines;
using testing::joined;
using testing::kPassword;
using testing::with;

DropFile door32SysRead() {
  DropFile d;
  d.format = DropFormat::Door32Sys;
  d.commType = CommType::Telnet;
  d.socketHandle = 7;
  d.baud = 115200;
  d.realName = "Ada Quill";
  d.alias = "Quillpen";
  d.minutesLeft = 45;
  d.colour = true;
  d.node = 3;
  return d;
}

DropFile doorSysRead() {
  DropFile d;
  d.format = DropFormat::DoorSys;
  d.commType = CommType::Serial;
  d.baud = 38400;
  d.node = 3;
  d.realName = "Ada Quill";
  d.alias = "Quillpen";
  d.lastCalled = CallDate{2024, 3, 14};
  d.minutesLeft = 60;
  d.colour = true;
  d.screenLength = 24;
  return d;
}

DropFile dorInfoRead() {
  DropFile d;
  d.format = DropFormat::DorInfo;
  d.commType = CommType::Serial;
  d.baud = 2400;
  d.realName = "ADA QUILL";
  d.colour = true;
  d.minutesLeft = 30;
  return d;
}

// Takes the base result by value, edits that copy and returns it, so a row states just how it
// differs from the plain fixture. Starting from {} instead means that fields the row does not set
// must come out as defaults.
DropFile changed(DropFile d, const std::function<void(DropFile&)>& change) {
  change(d);
  return d;
}

// Compares field by field so that a failure names the field that differs. A field added to
// DropFile has to be added here as well, or a wrong value in it goes unnoticed.
void expectSame(const DropFile& got, const DropFile& want) {
  EXPECT_EQ(got.format, want.format);
  EXPECT_EQ(got.commType, want.commType);
  EXPECT_EQ(got.socketHandle, want.socketHandle);
  EXPECT_EQ(got.baud, want.baud);
  EXPECT_EQ(got.realName, want.realName);
  EXPECT_EQ(got.alias, want.alias);
  // Fatal, because the block below dereferences both optionals, which is undefined when one is
  // empty. It returns from this helper, not from the calling test, and so skips the remaining
  // fields of that row.
  ASSERT_EQ(got.lastCalled.has_value(), want.lastCalled.has_value());
  if (want.lastCalled) {
    EXPECT_EQ(got.lastCalled->year, want.lastCalled->year);
    EXPECT_EQ(got.lastCalled->month, want.lastCalled->month);
    EXPECT_EQ(got.lastCalled->day, want.lastCalled->day);
  }
  EXPECT_EQ(got.minutesLeft, want.minutesLeft);
  EXPECT_EQ(got.colour, want.colour);
  EXPECT_EQ(got.screenLength, want.screenLength);
  EXPECT_EQ(got.node, want.node);
}

// Guards the other tests: with and firstLines address lines by number and pad a short list with
// empty lines, so a line lost from a fixture would shift later edits onto the wrong field without
// any error there.
TEST(DropFileFixtures, HaveTheirFormatsLineCounts) {
  EXPECT_EQ(door32Sys().size(), 11u);
  EXPECT_EQ(doorSys().size(), 52u);
  EXPECT_EQ(dorInfo().size(), 13u);
}

// Covers what the parser must tolerate: CRLF or LF ends, trailing blanks, extra lines, a missing
// last line end, a leading byte order mark and text after a 0x1A byte. Files may also stop early
// once their required lines are present.
TEST(ParseDropFile, ReadsTheVariantsBoardsWrite) {
  struct {
    const char* what;
    DropFormat format;
    std::string text;
    // Rows on the minutes pin one rule from several sides: 1440, a full day, stays 1440, while
    // 1800, 2700 and 7200 are taken as seconds and divided by 60, giving 30, 45 and 120. The limit
    // therefore lies at or above 1440 and below 1800. Zero and negative values leave minutesLeft
    // unset instead of giving a caller no time.
    DropFile want;
  } cases[] = {
      {"DOOR32.SYS as written", DropFormat::Door32Sys, joined(door32Sys()), door32SysRead()},
      {"DOOR32.SYS with LF only", DropFormat::Door32Sys, joined(door32Sys(), "\n"),
       door32SysRead()},
      {"DOOR32.SYS with a 12th empty line", DropFormat::Door32Sys, joined(door32Sys()) + "\r\n",
       door32SysRead()},
      {"DOOR32.SYS with extra lines", DropFormat::Door32Sys,
       joined(with(door32Sys(), 14, "whatever")), door32SysRead()},
      {"DOOR32.SYS with trailing blanks and no final line end", DropFormat::Door32Sys,
       "2  \r\n7\t\r\n115200 \r\n\r\n\r\nAda Quill  \r\nQuillpen \r\n100\r\n45 \r\n1\r\n3",
       door32SysRead()},
      {"DOOR32.SYS ended by a DOS end-of-file byte", DropFormat::Door32Sys,
       joined(door32Sys()) + "\x1a"
                             "garbage\r\n",
       door32SysRead()},
      {"DOOR32.SYS saved with a byte order mark", DropFormat::Door32Sys,
       "\xef\xbb\xbf" + joined(door32Sys()), door32SysRead()},
      {"DOOR32.SYS with its two required lines only", DropFormat::Door32Sys, "1\r\n0\r\n",
       changed({},
               [](DropFile& d) {
                 // Two lines are enough for this format. Handle 0 must come through as a real
                 // descriptor number, not be treated as a missing one.
                 d.format = DropFormat::Door32Sys;
                 d.commType = CommType::Serial;
                 d.socketHandle = 0;
               })},
      {"DOOR32.SYS, a local caller", DropFormat::Door32Sys, joined(with(door32Sys(), 1, "0")),
       changed(door32SysRead(), [](DropFile& d) { d.commType = CommType::Local; })},
      {"DOOR32.SYS, a comm type of its own", DropFormat::Door32Sys,
       joined(with(door32Sys(), 1, "5")),
       changed(door32SysRead(), [](DropFile& d) { d.commType = CommType::Unknown; })},
      {"DOOR32.SYS, minutes left in seconds by mistake", DropFormat::Door32Sys,
       joined(with(door32Sys(), 9, "2700")),
       changed(door32SysRead(), [](DropFile& d) { d.minutesLeft = 45; })},
      {"DOOR32.SYS, a whole day left is still minutes", DropFormat::Door32Sys,
       joined(with(door32Sys(), 9, "1440")),
       changed(door32SysRead(), [](DropFile& d) { d.minutesLeft = 1440; })},
      {"DOOR32.SYS, 0 minutes left is no limit", DropFormat::Door32Sys,
       joined(with(door32Sys(), 9, "0")),
       changed(door32SysRead(), [](DropFile& d) { d.minutesLeft.reset(); })},
      {"DOOR32.SYS, negative minutes left are no limit", DropFormat::Door32Sys,
       joined(with(door32Sys(), 9, "-1")),
       changed(door32SysRead(), [](DropFile& d) { d.minutesLeft.reset(); })},
      {"DOOR32.SYS, ASCII emulation", DropFormat::Door32Sys, joined(with(door32Sys(), 10, "0")),
       changed(door32SysRead(), [](DropFile& d) { d.colour = false; })},
      {"DOOR32.SYS, RIP emulation shows colour", DropFormat::Door32Sys,
       joined(with(door32Sys(), 10, "3")), door32SysRead()},

      {"DOOR.SYS, 52 lines", DropFormat::DoorSys, joined(doorSys()), doorSysRead()},
      {"DOOR.SYS, 31 lines have no alias", DropFormat::DoorSys, joined(firstLines(doorSys(), 31)),
       changed(doorSysRead(), [](DropFile& d) { d.alias.clear(); })},
      {"DOOR.SYS with LF only", DropFormat::DoorSys, joined(doorSys(), "\n"), doorSysRead()},
      {"DOOR.SYS, COM0 without the colon", DropFormat::DoorSys, joined(with(doorSys(), 1, "COM0")),
       changed(doorSysRead(), [](DropFile& d) { d.commType = CommType::Local; })},
      {"DOOR.SYS, com2 in small letters", DropFormat::DoorSys, joined(with(doorSys(), 1, "com2")),
       doorSysRead()},
      {"DOOR.SYS, four-digit year", DropFormat::DoorSys, joined(with(doorSys(), 17, "03/14/2024")),
       doorSysRead()},
      {"DOOR.SYS, dashes and a four-digit year", DropFormat::DoorSys,
       joined(with(doorSys(), 17, "03-14-2024")), doorSysRead()},
      {"DOOR.SYS, dashes", DropFormat::DoorSys, joined(with(doorSys(), 17, "03-14-24")),
       doorSysRead()},
      {"DOOR.SYS, single-digit month and day", DropFormat::DoorSys,
       joined(with(doorSys(), 17, "3/4/24")),
       changed(doorSysRead(),
               [](DropFile& d) {
                 d.lastCalled = CallDate{2024, 3, 4};
               })},
      {"DOOR.SYS, a two-digit year of 80 is 1980", DropFormat::DoorSys,
       joined(with(doorSys(), 17, "12/31/80")),
       changed(doorSysRead(),
               [](DropFile& d) {
                 // This row and the next fix the turning point for two-digit years: 80 belongs to
                 // the 1900s and 79 to the 2000s.
                 d.lastCalled = CallDate{1980, 12, 31};
               })},
      {"DOOR.SYS, a two-digit year of 79 is 2079", DropFormat::DoorSys,
       joined(with(doorSys(), 17, "01/01/79")),
       changed(doorSysRead(),
               [](DropFile& d) {
                 d.lastCalled = CallDate{2079, 1, 1};
               })},
      {"DOOR.SYS, 29 February of a leap year", DropFormat::DoorSys,
       joined(with(doorSys(), 17, "02/29/2000")),
       changed(doorSysRead(),
               [](DropFile& d) {
                 // 2000 is a leap year because 400 divides it. The broken cases refuse 02/29/2100,
                 // so a check that merely divides by 4 would fail one of the two.
                 d.lastCalled = CallDate{2000, 2, 29};
               })},
      {"DOOR.SYS, a new caller's zero date", DropFormat::DoorSys,
       joined(with(doorSys(), 17, "00/00/00")),
       changed(doorSysRead(), [](DropFile& d) { d.lastCalled.reset(); })},
      {"DOOR.SYS, no date", DropFormat::DoorSys, joined(with(doorSys(), 17, "")),
       changed(doorSysRead(), [](DropFile& d) { d.lastCalled.reset(); })},
      {"DOOR.SYS, minutes left in seconds by mistake", DropFormat::DoorSys,
       joined(with(doorSys(), 19, "7200")),
       changed(doorSysRead(), [](DropFile& d) { d.minutesLeft = 120; })},
      {"DOOR.SYS, NG is monochrome", DropFormat::DoorSys, joined(with(doorSys(), 20, "NG")),
       changed(doorSysRead(), [](DropFile& d) { d.colour = false; })},
      {"DOOR.SYS, 7E is monochrome", DropFormat::DoorSys, joined(with(doorSys(), 20, "7E")),
       changed(doorSysRead(), [](DropFile& d) { d.colour = false; })},
      {"DOOR.SYS, gr in small letters", DropFormat::DoorSys, joined(with(doorSys(), 20, "gr")),
       doorSysRead()},
      {"DOOR.SYS, lines 43 to 45 as a board pleases", DropFormat::DoorSys,
       joined(with(with(doorSys(), 43, "never"), 45, "25:99")), doorSysRead()},
      {"DOOR.SYS with its COM port only", DropFormat::DoorSys, "COM0:\n",
       changed({},
               [](DropFile& d) {
                 d.format = DropFormat::DoorSys;
                 d.commType = CommType::Local;
               })},

      {"DORINFO as written", DropFormat::DorInfo, joined(dorInfo()), dorInfoRead()},
      {"DORINFO with LF only and a colon", DropFormat::DorInfo,
       joined(with(dorInfo(), 4, "COM1:"), "\n"), dorInfoRead()},
      {"DORINFO of an alias board, no last name", DropFormat::DorInfo,
       joined(with(dorInfo(), 8, "")),
       changed(dorInfoRead(), [](DropFile& d) { d.realName = "ADA"; })},
      {"DORINFO, a local caller", DropFormat::DorInfo, joined(with(dorInfo(), 4, "COM0")),
       changed(dorInfoRead(), [](DropFile& d) { d.commType = CommType::Local; })},
      {"DORINFO, graphics 0 is monochrome", DropFormat::DorInfo, joined(with(dorInfo(), 10, "0")),
       changed(dorInfoRead(), [](DropFile& d) { d.colour = false; })},
      {"DORINFO, graphics 2 is colour", DropFormat::DorInfo, joined(with(dorInfo(), 10, "2")),
       dorInfoRead()},
      {"DORINFO, minutes left in seconds by mistake", DropFormat::DorInfo,
       joined(with(dorInfo(), 12, "1800")),
       changed(dorInfoRead(), [](DropFile& d) { d.minutesLeft = 30; })},
      {"DORINFO cut short after the baud rate", DropFormat::DorInfo,
       joined(firstLines(dorInfo(), 5)),
       changed(dorInfoRead(),
               [](DropFile& d) {
                 // Five lines stop before the name (7 and 8), the graphics mode (10) and the
                 // minutes (12). Missing lines give defaults, whereas a line that is present but
                 // malformed is an error.
                 d.realName.clear();
                 d.colour = false;
                 d.minutesLeft.reset();
               })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared inside the loop so that no field can carry over from the row before and hide one
    // the parser failed to set.
    DropFile got;
    std::string error;
    // Fatal, since comparing fields after a failed parse would bury the error text printed here.
    // "DROP" is the name the parser puts in front of its messages.
    ASSERT_TRUE(parseDropFile(c.format, c.text, "DROP", got, error)) << error;
    expectSame(got, c.want);
  }
}

TEST(ParseDropFile, NamesTheFileAndLineOfWhatIsBroken) {
  struct {
    DropFormat format;
    // Texts with zero bytes pass their length (11 and 9 here), because a std::string built from a
    // plain literal stops at the first zero. "\x7f" is a literal of its own because the E after it
    // would otherwise be read as another hex digit.
    std::string text;
    std::string message;
  } cases[] = {
      {DropFormat::Door32Sys, "", "DROP:1: empty; not a DOOR32.SYS file"},
      {DropFormat::Door32Sys, " \r\n\r\n\t\r\n", "DROP:1: empty; not a DOOR32.SYS file"},
      {DropFormat::Door32Sys, joined(with(door32Sys(), 1, "")),
       "DROP:1: no comm type; not a DOOR32.SYS file"},
      {DropFormat::Door32Sys, joined(with(door32Sys(), 1, "telnet")),
       "DROP:1: the comm type is not a number; not a DOOR32.SYS file"},
      {DropFormat::Door32Sys, "2\r\n", "DROP:2: no socket handle; not a DOOR32.SYS file"},
      {DropFormat::Door32Sys, joined(with(door32Sys(), 2, "-3")),
       "DROP:2: the socket handle is not a descriptor number"},
      {DropFormat::Door32Sys, joined(with(door32Sys(), 2, "99999999999")),
       "DROP:2: the socket handle is not a descriptor number"},
      {DropFormat::Door32Sys, joined(with(door32Sys(), 3, "fast")),
       "DROP:3: the baud rate is not a number"},
      {DropFormat::Door32Sys, joined(with(door32Sys(), 9, "plenty")),
       "DROP:9: the minutes left are not a number"},
      {DropFormat::Door32Sys, joined(with(door32Sys(), 10, "ANSI")),
       "DROP:10: the emulation is not a number"},
      {DropFormat::Door32Sys, joined(with(door32Sys(), 11, "one")),
       "DROP:11: the node is not a number"},
      {DropFormat::Door32Sys,
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0\n",
                   11),
       "DROP:1: binary data; not a drop file"},
      {DropFormat::Door32Sys, joined(with(door32Sys(), 6, std::string("Ada\0Quill", 9))),
       "DROP:6: binary data; not a drop file"},

      {DropFormat::DoorSys, "", "DROP:1: empty; not a DOOR.SYS file"},
      {DropFormat::DoorSys, joined(with(doorSys(), 1, "ATDT5550100")),
       "DROP:1: not a COM port (COM0, COM1 ...); not a DOOR.SYS file"},
      {DropFormat::DoorSys, joined(with(doorSys(), 1, "COM")),
       "DROP:1: not a COM port (COM0, COM1 ...); not a DOOR.SYS file"},
      {DropFormat::DoorSys, joined(with(doorSys(), 1, "")),
       "DROP:1: no COM port; not a DOOR.SYS file"},
      {DropFormat::DoorSys, joined(with(doorSys(), 2, "fast")),
       "DROP:2: the baud rate is not a number"},
      {DropFormat::DoorSys, joined(with(doorSys(), 2, "99999999999")),
       "DROP:2: the baud rate is not a number"},
      {DropFormat::DoorSys, joined(with(doorSys(), 4, "-2")), "DROP:4: the node is not a number"},
      {DropFormat::DoorSys, joined(with(doorSys(), 17, "13/01/24")),
       "DROP:17: the date last called is not MM/DD/YY, MM-DD-YY or MM/DD/YYYY"},
      {DropFormat::DoorSys, joined(with(doorSys(), 17, "02/30/24")),
       "DROP:17: the date last called is not MM/DD/YY, MM-DD-YY or MM/DD/YYYY"},
      {DropFormat::DoorSys, joined(with(doorSys(), 17, "02/29/2100")),
       "DROP:17: the date last called is not MM/DD/YY, MM-DD-YY or MM/DD/YYYY"},
      {DropFormat::DoorSys, joined(with(doorSys(), 17, "01/01/1899")),
       "DROP:17: the date last called is not MM/DD/YY, MM-DD-YY or MM/DD/YYYY"},
      {DropFormat::DoorSys, joined(with(doorSys(), 17, "03/14/224")),
       "DROP:17: the date last called is not MM/DD/YY, MM-DD-YY or MM/DD/YYYY"},
      {DropFormat::DoorSys, joined(with(doorSys(), 17, "yesterday")),
       "DROP:17: the date last called is not MM/DD/YY, MM-DD-YY or MM/DD/YYYY"},
      {DropFormat::DoorSys, joined(with(doorSys(), 19, "1h")),
       "DROP:19: the minutes left are not a number"},
      {DropFormat::DoorSys, joined(with(doorSys(), 20, "RIP")),
       "DROP:20: the graphics mode is not GR, NG or 7E"},
      {DropFormat::DoorSys, joined(with(doorSys(), 21, "tall")),
       "DROP:21: the screen length is not a number"},
      {DropFormat::DoorSys, joined(with(doorSys(), 14, kPassword + "\x1b[2J")),
       "DROP:14: binary data; not a drop file"},

      {DropFormat::DorInfo, joined(firstLines(dorInfo(), 3)),
       "DROP:4: no COM port; not a DORINFOn.DEF file"},
      {DropFormat::DorInfo, joined(with(dorInfo(), 4, "38400")),
       "DROP:4: not a COM port (COM0, COM1 ...); not a DORINFOn.DEF file"},
      {DropFormat::DorInfo, joined(with(dorInfo(), 5, "BAUD 2400")),
       "DROP:5: the baud rate is not a number"},
      {DropFormat::DorInfo, joined(with(dorInfo(), 10, "ANSI")),
       "DROP:10: the graphics mode is not a number"},
      {DropFormat::DorInfo, joined(with(dorInfo(), 12, "30 min")),
       "DROP:12: the minutes left are not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    DropFile got;
    // A marker set before the call: it must still be there afterwards, which shows that a failed
    // parse does not hand back a half-filled result.
    got.realName = "untouched";
    std::string error;
    // Not fatal, so one wrong row does not keep the following rows from being checked.
    EXPECT_FALSE(parseDropFile(c.format, c.text, "DROP", got, error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(got.realName, "untouched") << "a broken file leaves the result alone";
  }
}

TEST(ParseDropFile, NoMessageShowsTheCallersPassword) {
  // Every line but the COM port broken in turn, the password beside it on line 14.
  for (size_t line = 1; line <= 52; ++line) {
    if (line == 14) continue;
    // The two kinds of junk fail in different ways. The control byte makes the text count as
    // binary data on whichever line it stands, while the bare password fails just where the parser
    // expects a number, a date or another fixed form.
    for (const std::string& junk : {std::string("\x01") + kPassword, kPassword}) {
      DropFile got;
      std::string error;
      std::string text = joined(with(doorSys(), line, junk));
      // Lines that take free text, such as a name, accept the bare password. Parsing then succeeds
      // and there is no message to search.
      if (!parseDropFile(DropFormat::DoorSys, text, "DOOR.SYS", got, error)) {
        EXPECT_EQ(error.find(kPassword), std::string::npos) << error;
        // Also catches a message that quotes just the beginning of the line, which the search for
        // the full password would miss.
        EXPECT_EQ(error.find("PW-"), std::string::npos) << error;
      }
    }
  }
}

// The first check runs with the alias still empty, the second after it is set, so the alias must
// win once both names are present.
TEST(CallerHandle, IsTheAliasElseTheRealName) {
  DropFile d;
  d.realName = "Ada Quill";
  EXPECT_EQ(callerHandle(d), "Ada Quill");
  d.alias = "Quillpen";
  EXPECT_EQ(callerHandle(d), "Quillpen");
}

}  // namespace
}  // namespace quorvex
