// Every end of the run goes through terminate: message, Enter request, closing screen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/recording_host.h"
#include "viewer/driver.h"
#include "viewer_fixture.h"

namespace quorvex::testing {
namespace {

using ::testing::ElementsAreArray;

// One way to make a visit fail before the menu, and the message it must give.
struct FailureCase {
  const char* what;
  // Changes the board before the visit. A plain function pointer is enough because the lambdas
  // capture nothing.
  void (*arrange)(Board&);
  std::vector<std::string> arguments;
  const char* message;  // the first trace line
};

/// Names the case in failure reports.
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << '"' << c.what << '"';
}

class Failure : public ::testing::TestWithParam<FailureCase> {};

// The whole trace is compared, so the message must be the first thing written: no menu screen or
// prompt may come before it.
TEST_P(Failure, WritesTheMessageAsksForEnterThenShowsTheClosingScreen) {
  const FailureCase& c = GetParam();
  Board board;
  c.arrange(board);
  // The single line feed answers the Enter request; without it the visit would end as a hangup.
  VisitResult result = board.run("\n", c.arguments);
  EXPECT_THAT(result.trace,
              ElementsAreArray(cat({{c.message, kEnterAfterMessage}, closingScreen()})))
      << c.what;
  EXPECT_EQ(result.end, ModuleEnd::Returned);
}

// The option message shows a literal '?' whichever option was given. With no prompts at all, Menu
// is the one reported; with only Auto left out, Auto is. Number 999 is refused, whereas 998 is
// still listed in the prompt tests. The "%s%n" in that file name must appear unchanged, which
// shows that the name is not treated as a format.
INSTANTIATE_TEST_SUITE_P(
    Messages, Failure,
    ::testing::Values(
        FailureCase{
            "unknown option", [](Board&) {}, {"/x"}, R"(write "Option not recognized: '?'\x0a")"},
        // Options after the bad one are never looked at: the N does not stop the title.
        FailureCase{"unknown option before N",
                    [](Board&) {},
                    {"-x", "-N"},
                    R"(write "Option not recognized: '?'\x0a")"},
        FailureCase{"F without its path",
                    [](Board&) {},
                    {"-F"},
                    R"(write "Option not recognized: '?'\x0a")"},
        // The run ends before the settings are loaded, so a broken profile is never seen.
        FailureCase{"unknown option, broken profile",
                    [](Board& b) { b.colourPrompts = "[PromptColor]\n"; },
                    {"/q"},
                    R"(write "Option not recognized: '?'\x0a")"},
        FailureCase{"no menu screen",
                    [](Board& b) { b.files.entries.clear(); },
                    {},
                    R"(write "\x01)"
                    R"(File not found: '\x03/bbs/disp/MENU.A*\x01'")"},
        FailureCase{"no prompts for colour callers",
                    [](Board& b) { b.colourPrompts = ""; },
                    {},
                    R"(write "Prompt not defined: 'Menu'")"},
        FailureCase{
            "a prompt missing",
            [](Board& b) { b.colourPrompts = "[PromptColor]\nMenu=a\nMenuNX=b\nAutoNX=d\n"; },
            {},
            R"(write "Prompt not defined: 'Auto'")"},
        FailureCase{"bulletin number too high, odd name",
                    [](Board& b) { b.add("BLT-999%s%n.ANS", true); },
                    {},
                    R"(write "\x01)"
                    R"(Bulletin number exceeds max ( \x03)"
                    "999"
                    R"(\x01 ): '\x07)"
                    R"(BLT-999%s%n.ANS\x01'")"}));

// The caller still has to press Enter before the visit returns; only the title frames are left
// out.
TEST(Terminate, AMonochromeCallerGetsTheMessageButNoClosingScreen) {
  Board board;
  board.mono();
  VisitResult result = board.run("\n", {"-z"});
  EXPECT_THAT(result.trace, ElementsAreArray(Lines{R"(write "Option not recognized: '?'\x0a")",
                                                   kEnterAfterMessage, "return"}));
}

// Empty input makes the wait for Enter fail. The trace then stops at the hangup, with neither
// closing screen nor return, although this is a colour caller.
TEST(Terminate, AHangupDuringTheEnterRequestEndsTheVisitThere) {
  Board board;
  VisitResult result = board.run("", {"-z"});
  EXPECT_THAT(result.trace, ElementsAreArray(Lines{R"(write "Option not recognized: '?'\x0a")",
                                                   kEnterAfterMessage, "hangup"}));
  EXPECT_EQ(result.end, ModuleEnd::HungUp);
}

// Calls terminate directly on a hand-made state, because a whole visit does not let a test look at
// the texts afterwards.
TEST(Terminate, ReleasesTheOwnedTextsAndReturnsToTheHost) {
  for (bool withMessage : {false, true}) {
    RecordingHost host;
    HostData hostData;  // monochrome: no closing screen
    MemoryFileSystem files;
    RunState state(host, hostData, files);
    // Each text gets a value first, so that finding it empty later proves terminate cleared it.
    state.Menu = "m";
    state.MenuNX = "mx";
    state.Auto = "a";
    state.AutoNX = "ax";
    state.listTextColour = "t";
    state.listNumberColour = "n";
    // Points into the state itself, at one of the texts that terminate clears.
    state.currentPrompt = &state.Menu;
    bool returned = false;
    // terminate leaves by throwing ModuleReturn, so the checks have to come after the catch.
    try {
      if (withMessage) {
        // The message is a format with arguments, here giving "Gone: now 5".
        terminate(state, "Gone: %s %d", "now", 5);
      } else {
        terminate(state);
      }
    } catch (const ModuleReturn&) {
      returned = true;
    }
    EXPECT_TRUE(returned);
    for (const auto* text : {&state.Menu, &state.MenuNX, &state.Auto, &state.AutoNX,
                             &state.listTextColour, &state.listNumberColour}) {
      EXPECT_FALSE(text->has_value()) << (withMessage ? "with" : "without") << " message";
    }
    // Stays empty without a message: terminate then makes no call to the host, not even for Enter.
    Lines expected;
    if (withMessage) {
      expected = {written("Gone: now 5"), kEnterAfterMessage};
    }
    EXPECT_EQ(host.calls, expected);
  }
}

}  // namespace
}  // namespace quorvex::testing
