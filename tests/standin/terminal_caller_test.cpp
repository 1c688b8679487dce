/*
 * Checks how TerminalCaller talks to a person at a real terminal: line editing with echo,
 * single-key answers, notices, paging and the conversion of code page 437 to UTF-8. Each test
 * types keys into a pseudo-terminal, calls the caller on the slave end and compares the returned
 * value or the text that came out. Keys are typed before the call that reads them, so a call that
 * leaves some unread would disturb the next one.
 */
#include "standin/terminal_caller.h"

#include <gtest/gtest.h>

#include <string>

#include "host/host_services.h"
#include "pseudo_terminal.h"
#include "standin/pager.h"

namespace quorvex {
namespace {

using testing::PseudoTerminal;

// The pty is declared before the caller, whose initializer needs the slave descriptor. Raw mode
// keeps the terminal's own echo and editing out of the output compared here.
struct TerminalCallerTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    pty.makeRaw();
  }
  PseudoTerminal pty;
  TerminalCaller caller{pty.slave, pty.slave, false};
};

TEST_F(TerminalCallerTest, ReadLineEchoesAndEdits) {
  struct Case {
    const char* name;
    std::string keys;
    int mode;
    std::string text;
    std::string echo;
  } cases[] = {
      {"backspace erases",
       "12\x7f"
       "3\r",
       kLineAnyText, "13", "12\b \b3"},
      {"BS erases too, not past the start", "\b1\b\b2\n", kLineAnyText, "2", "1\b \b2"},
      {"arrow and function keys are ignored", "\x1b[A7\x1bOP\x1b[15~q\r", kLineAnyText, "7q", "7q"},
      {"digits only", "a1-2 3x4\r", kLineDigits, "1234", "1234"},
      {"no more than max", "123456\r", kLineAnyText, "1234", "1234"},
      {"control keys are not text",
       "\x01"
       "5\t\r",
       kLineAnyText, "5", "5"},
  };
  // All cases share a limit of four characters. In the first, 1 and 2 are echoed, the erase key
  // sends "\b \b" to wipe the 2, and 3 follows, which leaves 13. Escape sequences must be dropped
  // whole, or the "[A" of an arrow key would count as text.
  for (const Case& c : cases) {
    pty.type(c.keys);
    EXPECT_EQ(caller.readLine(4, c.mode), c.text) << c.name;
    EXPECT_EQ(pty.output(c.echo.size()), c.echo) << c.name;
  }
}

TEST_F(TerminalCallerTest, CtrlCAndCtrlDHangUpAtEveryRead) {
  for (const char* key : {"\x03", "\x04"}) {
    // The 1 leaves a line half typed, so the hangup must also work in the middle of input.
    pty.type(std::string("1") + key);
    EXPECT_THROW(caller.readLine(4, kLineAnyText), CallerHangup);
    pty.type(key);
    EXPECT_THROW(caller.waitForKey("AS"), CallerHangup);
    pty.type(key);
    EXPECT_THROW(caller.waitForEnter(), CallerHangup);
  }
}

TEST_F(TerminalCallerTest, ClosedTerminalIsAHangup) {
  // With the master closed the slave has no more input to give, and the read must throw instead of
  // waiting or returning an empty line.
  pty.closeMaster();
  EXPECT_THROW(caller.readLine(4, kLineAnyText), CallerHangup);
}

TEST_F(TerminalCallerTest, WaitForKeyIgnoresCaseAndOtherKeys) {
  // Both x and the arrow key's sequence are passed over. The small s then matches, and the answer
  // comes back as the capital from the list.
  pty.type("x\x1b[Cs");
  EXPECT_EQ(caller.waitForKey("AS"), 'S');
  pty.type("a");
  EXPECT_EQ(caller.waitForKey("AS"), 'A');
}

TEST_F(TerminalCallerTest, HeldNoticeWaitsForEnter) {
  pty.type("x\r");
  // The escape byte in the text comes out as a question mark, so a name containing a control
  // sequence cannot clear the caller's screen. Of the keys typed above, x does not release the
  // notice and Enter does.
  caller.notice("Sent BLT-1.ANS\x1b[2J", true);
  std::string screen = pty.output(1);
  EXPECT_NE(screen.find("Sent BLT-1.ANS?[2J"), std::string::npos) << screen;
  pty.type("5\r");
  EXPECT_EQ(caller.readLine(4, kLineAnyText), "5") << "the notice left keys behind";
}

std::string numberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

TEST_F(TerminalCallerTest, LongPlainFilePausesEachScreenful) {
  pty.makeRaw(5, 80);  // four rows of text, one for the prompt
  pty.type("x ");      // x is no answer; Space goes on
  pty.type("Q");       // Q stops the file
  caller.showFile(numberedLines(12), false);
  std::string screen = pty.output(1);
  size_t firstPrompt = screen.find(kMorePrompt);
  ASSERT_NE(firstPrompt, std::string::npos) << screen;
  EXPECT_EQ(screen.substr(0, firstPrompt), numberedLines(4));
  EXPECT_NE(screen.find("line 8\r\n"), std::string::npos);
  EXPECT_NE(screen.find(kMorePrompt, firstPrompt + 1), std::string::npos);
  EXPECT_EQ(screen.find("line 9"), std::string::npos) << "shown after Q";
}

// Twelve lines marked as ANSI run through without a stop, and four plain lines just fit the four
// text rows. No key is typed, and the exact comparison would reveal a prompt.
TEST_F(TerminalCallerTest, AnsiFileAndShortFileAreNotPaged) {
  pty.makeRaw(5, 80);
  caller.showFile(numberedLines(12), true);
  caller.showFile(numberedLines(4), false);
  std::string screen = pty.output(numberedLines(12).size() + numberedLines(4).size());
  EXPECT_EQ(screen, numberedLines(12) + numberedLines(4));
}

// The byte 0x01 shows the difference between the two calls: send leaves it as a control byte,
// while showFile turns it into the code page's picture, ☺.
TEST_F(TerminalCallerTest, CodePage437GoesOutAsUtf8UnlessAsked) {
  caller.send(
      "\x1b[1;33m"
      "\xc9\xcd\xbb"
      "\x01\r\n");
  caller.showFile("\x01\xb3\r\n", false);
  EXPECT_EQ(pty.output(24),
            "\x1b[1;33m"
            "╔═╗"
            "\x01\r\n"
            "☺│\r\n");
  // The last argument true switches the conversion off, so both calls send their bytes unchanged:
  // 3 + 4 = 7.
  TerminalCaller passThrough(pty.slave, pty.slave, true);
  passThrough.send("\xc9\xcd\xbb");
  passThrough.showFile("\x01\xb3\r\n", false);
  EXPECT_EQ(pty.output(7),
            "\xc9\xcd\xbb"
            "\x01\xb3\r\n");
}

}  // namespace
}  // namespace quorvex
