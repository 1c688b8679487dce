// The shining title line at the end of the run, and who gets to see it.
#include "viewer/closing_screen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

#include "support/recording_host.h"
#include "viewer_fixture.h"

namespace quorvex::testing {
namespace {

using ::testing::ElementsAreArray;

// One run of the module: the caller's colour and speed, the command line, and whether the closing
// screen must appear.
struct ClosingCase {
  const char* what;
  bool colour;
  // Speed 0 and speeds from 9600 up get the screen; 1 to 9599 and negative speeds do not.
  int32_t speed;
  std::vector<std::string> arguments;
  bool quietAutoRead;  // auto-read with nothing new
  bool shown;
};

/// Names the case in failure reports.
void PrintTo(const ClosingCase& c, std::ostream* out) {
  *out << '"' << c.what << '"';
}

// Adds nothing to the base class and just carries the parameter. The cases are registered as
// Cases/ClosingScreen, so the plain test further down can use the same suite name.
class ClosingScreen : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(ClosingScreen, IsShownOnlyWhenTheCallerAndTheRunAllowIt) {
  const ClosingCase& c = GetParam();
  Board board;
  if (!c.colour) board.mono();
  board.hostData.connectionSpeed = c.speed;
  if (c.quietAutoRead) {
    // Bulletin 2 is old, so the automatic reading finds nothing new and the run ends without
    // asking for a command. The Q in the input stays unread.
    board.general += "AutoRead=True\n";
    board.add("BLT-2.ANS", false);
  }
  VisitResult result = board.run("Q\n", c.arguments);
  ASSERT_FALSE(result.trace.empty());
  EXPECT_EQ(result.trace.back(), "return") << c.what;
  // The closing screen is 22 trace lines: one to clear, five frames of four, and the return. The
  // size is tested first because stepping back 22 lines in a shorter trace would leave the vector.
  const bool shown = result.trace.size() >= 22 &&
                     Lines(result.trace.end() - 22, result.trace.end()) == closingScreen();
  EXPECT_EQ(shown, c.shown) << c.what;
  if (!c.shown) {
    // A screen that was merely cut short would also differ from closingScreen(), so the whole
    // trace is searched for any piece of it.
    for (const std::string& line : result.trace) {
      EXPECT_FALSE(line.starts_with("cursor") || line.starts_with("colour") ||
                   line.starts_with("pause"))
          << c.what << ": " << line;
    }
    if (!c.quietAutoRead) {
      // Right before the return comes the reading of Q, so not even the clearing of the screen may
      // slip in between. The quiet end is left out, as it reads no Q.
      EXPECT_EQ(result.trace.end()[-2], R"(readLine 4 0x80 "Q")") << c.what;
    }
  }
}

// The speeds sit on both sides of each limit: 0 and 1, 9599 and 9600. The option works after a
// dash or a slash, in either case, and joined to another letter as in -mn.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClosingScreen,
    ::testing::Values(ClosingCase{"colour, speed 0", true, 0, {}, false, true},
                      ClosingCase{"colour, speed 1", true, 1, {}, false, false},
                      ClosingCase{"colour, speed 2400", true, 2400, {}, false, false},
                      ClosingCase{"colour, speed 9599", true, 9599, {}, false, false},
                      ClosingCase{"colour, speed 9600", true, 9600, {}, false, true},
                      ClosingCase{"colour, speed 28800", true, 28800, {}, false, true},
                      ClosingCase{"colour, highest speed", true, INT32_MAX, {}, false, true},
                      ClosingCase{"colour, negative speed", true, -1, {}, false, false},
                      ClosingCase{"colour, lowest speed", true, INT32_MIN, {}, false, false},
                      ClosingCase{"mono, speed 0", false, 0, {}, false, false},
                      ClosingCase{"mono, speed 28800", false, 28800, {}, false, false},
                      ClosingCase{"colour, option -N", true, 0, {"-N"}, false, false},
                      ClosingCase{"colour, option /n", true, 28800, {"/n"}, false, false},
                      ClosingCase{"colour, option -mn", true, 0, {"-mn"}, false, false},
                      ClosingCase{"colour, quiet auto-read end", true, 0, {}, true, false},
                      ClosingCase{"mono, quiet auto-read end", false, 0, {}, true, false}));

TEST(ClosingScreen, ClearsTheScreenThenShinesTheTitleCentredByItsWholeLength) {
  Board board;
  VisitResult result = board.run("Q\n");
  const Lines& trace = result.trace;
  auto quit = std::find(trace.begin(), trace.end(), R"(readLine 4 0x80 "Q")");
  ASSERT_NE(quit, trace.end());
  Lines tail(quit + 1, trace.end());
  // Has to be an ASSERT, since the fixed indexes below go up to 21.
  ASSERT_EQ(tail.size(), 22u);
  EXPECT_EQ(tail[0], R"(write "\x0c")");
  const std::string titleLine = tail[3];
  ASSERT_TRUE(titleLine.starts_with(R"(write "Quorvex v.1.16 )")) << titleLine;
  // The quotes and the word write are the trace's; the rest is the title.
  const size_t titleLength = titleLine.size() - std::string(R"(write "")").size();
  // Integer division rounds down, so a title of 45 characters would start at column (80 - 45) / 2
  // = 17. Counting the length from the trace works as long as the trace escapes nothing in the
  // title.
  const int column = static_cast<int>(80 - titleLength) / 2;
  const int colours[] = {8, 7, 15, 7, 8};
  for (int frame = 0; frame < 5; ++frame) {
    EXPECT_EQ(tail[1 + 4 * frame], "cursor " + std::to_string(column) + " 10") << frame;
    EXPECT_EQ(tail[2 + 4 * frame], "colour " + std::to_string(colours[frame])) << frame;
    EXPECT_EQ(tail[3 + 4 * frame], titleLine) << frame;
    EXPECT_EQ(tail[4 + 4 * frame], "pause 145") << frame;
  }
  EXPECT_EQ(tail[21], "return");
}

TEST(ShineText, WritesTheTextAsDataOncePerColourEndingDark) {
  RecordingHost host;
  // The text holds printf conversions and a control byte, and must reach the host as it is; used
  // as a format string, %s and %n would look for arguments that are not there. The numbers are
  // column, row and pause, and nothing is cleared or centred here.
  shineText(host, "%s%n\x01", 3, 4, 7);
  Lines expected;
  for (int attribute : {8, 7, 15, 7, 8}) {
    expected.insert(expected.end(), {"cursor 3 4", "colour " + std::to_string(attribute),
                                     R"(write "%s%n\x01")", "pause 7"});
  }
  EXPECT_EQ(host.calls, expected);
}

}  // namespace
}  // namespace quorvex::testing
