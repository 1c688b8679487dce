// Debian's telnet client in a real terminal emulator (tmux) calling the listener: one whole
// visit read off the screen the way a caller sees it.
#include <gtest/gtest.h>

#include "listener_fixture.h"
#include "support/tmux_pane.h"

namespace quorvex {
namespace {

using namespace testing;

constexpr char kMenuTitle[] = "T H E   L A N T E R N   B B S";

TEST(TelnetVisit, AWholeVisitWithTheTelnetClient) {
  if (!TmuxPane::available() || !runProgram({"sh", "-c", "command -v telnet"})) {
    GTEST_SKIP() << "needs tmux and Debian's telnet client";
  }
  RunningListener listener;
  ASSERT_GT(listener.port, 0);
  TmuxPane pane("telnet");
  ASSERT_TRUE(pane.start("TERM=xterm telnet 127.0.0.1 " + std::to_string(listener.port) +
                         "; echo CLIENT-ENDED; exec sleep 3600"));

  // The menu with its box drawing, in UTF-8 for a Unix terminal type.
  ASSERT_TRUE(pane.shows("Bulletin number")) << pane.seen;
  for (const char* drawing : {"╔══════", "╗", "║ ░▒▓", "▓▒░ ║", "╠═══", "╚═══", kMenuTitle}) {
    EXPECT_NE(pane.seen.find(drawing), std::string::npos) << drawing << " missing from\n"
                                                          << pane.seen;
  }

  pane.enter("1");
  ASSERT_TRUE(pane.shows("Welcome aboard", kMenuTitle)) << pane.seen;
  ASSERT_TRUE(pane.shows("Press [Enter] to continue...")) << pane.seen;
  pane.press("Enter");
  ASSERT_TRUE(pane.shows(kMenuTitle, "Welcome aboard")) << pane.seen;

  pane.enter("9");
  ASSERT_TRUE(pane.shows("Bulletin 9 does not exist.")) << pane.seen;
  pane.press("Enter");
  ASSERT_TRUE(pane.shows(kMenuTitle, "does not exist")) << pane.seen;

  // Every network caller counts as never called: N reads every bulletin in turn.
  pane.enter("n");
  ASSERT_TRUE(pane.shows("Welcome aboard", kMenuTitle)) << pane.seen;
  ASSERT_TRUE(pane.shows("next, Repeat, Download, Quit:")) << pane.seen;
  pane.enter("q");
  ASSERT_TRUE(pane.shows(kMenuTitle)) << pane.seen;

  pane.enter("q");
  ASSERT_TRUE(pane.shows("Quorvex v.1.16 (c) 2026 the Quorvex developers", kMenuTitle))
      << pane.seen;
  ASSERT_TRUE(pane.shows("CLIENT-ENDED")) << "the board did not close the connection\n"
                                          << pane.seen;
  EXPECT_NE(pane.seen.find("Connection closed by foreign host"), std::string::npos) << pane.seen;
}

}  // namespace
}  // namespace quorvex
