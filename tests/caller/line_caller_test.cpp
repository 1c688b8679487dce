/*
 * Feeds scripted keystrokes to a LineCaller and checks what its reading calls return and the exact
 * bytes it sends back. The fixture tests run over a pseudo-terminal: keys typed at the master
 * reach the caller through the slave, and its echo is read back from the master. The others run
 * over an in-memory line, where a queue of chunks stands for separate reads and one string gathers
 * the output, so timing and splits can be set exactly. The reading calls block, so input is queued
 * before the call that takes it. A hangup shows as a thrown CallerHangup, and cause() then tells
 * which kind it was.
 */
#include "caller/line_caller.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "caller/cp437.h"
#include "caller/pager.h"
#include "host/host_services.h"
#include "line/fd_line.h"
#include "support/memory_line.h"
#include "support/pseudo_terminal.h"

namespace quorvex {
namespace {

using testing::MemoryLine;
using testing::PseudoTerminal;

// The members depend on each other in declaration order: line takes its descriptor from pty, and
// caller is built on line. Reordering them would build one from a member not yet constructed.
struct TerminalCallerTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    // The echo tests compare exact bytes and the hangup test needs Ctrl-C to arrive as a plain
    // byte, so the terminal must not echo, edit or act on keys itself.
    pty.makeRaw();
  }
  PseudoTerminal pty;
  // The slave end serves as both input and output, as a login terminal does.
  FdLine line{pty.slave, pty.slave};
  LineCaller caller{line, false};
};

TEST_F(TerminalCallerTest, ReadLineEchoesAndEdits) {
  struct Case {
    const char* name;
    // Literals holding a hex escape are split before a digit, since a C++ hex escape takes in all
    // the hex digits that follow: "\x7f3" would be one escape, not DEL and then 3.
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
  // Enter itself is not echoed at once; the row end comes out with the next output. The first case
  // therefore expects just its echo, "12\b \b3" for instance, and later ones expect "\r\n" in
  // front of theirs.
  std::string rowEnd;  // the echo after an Enter starts on a row of its own
  for (const Case& c : cases) {
    pty.type(c.keys);
    // Keys past the limit of 4 are neither kept nor echoed: "123456" gives "1234" in both. Erasing
    // frees room again and is echoed as back, blank, back.
    EXPECT_EQ(caller.readLine(4, c.mode), c.text) << c.name;
    EXPECT_EQ(pty.output(rowEnd.size() + c.echo.size()), rowEnd + c.echo) << c.name;
    rowEnd = "\r\n";
  }
}

TEST_F(TerminalCallerTest, CtrlCAndCtrlDHangUpAtEveryRead) {
  for (const char* key : {"\x03", "\x04"}) {
    // The 1 puts the hangup key in the middle of a line, so text already typed does not keep it
    // from ending the read.
    pty.type(std::string("1") + key);
    EXPECT_THROW(caller.readLine(4, kLineAnyText), CallerHangup);
    pty.type(key);
    EXPECT_THROW(caller.waitForKey("AS"), CallerHangup);
    pty.type(key);
    EXPECT_THROW(caller.waitForEnter(), CallerHangup);
  }
}

TEST_F(TerminalCallerTest, ClosedTerminalIsAHangup) {
  pty.closeMaster();
  EXPECT_THROW(caller.readLine(4, kLineAnyText), CallerHangup);
}

TEST_F(TerminalCallerTest, WaitForKeyIgnoresCaseAndOtherKeys) {
  // Both x and the cursor key are passed over, and a lower-case s comes back as the S listed in
  // the call.
  pty.type("x\x1b[Cs");
  EXPECT_EQ(caller.waitForKey("AS"), 'S');
  pty.type("a");
  EXPECT_EQ(caller.waitForKey("AS"), 'A');
}

TEST_F(TerminalCallerTest, HeldNoticeWaitsForEnter) {
  pty.type("x\r");
  // The text holds an escape sequence that would clear the screen. In a notice its Escape byte
  // goes out as a question mark, so the rest shows as harmless characters.
  caller.notice("Sent BLT-1.ANS\x1b[2J", true);
  const std::string screen = "\r\nSent BLT-1.ANS?[2J  [Press Enter]\r\n";
  EXPECT_EQ(pty.output(screen.size()), screen);
  // Had the x typed at the notice stayed queued, this read would give "x5".
  pty.type("5\r");
  EXPECT_EQ(caller.readLine(4, kLineAnyText), "5") << "the notice left keys behind";
}

std::string numberedLines(int count, int first = 1) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

/// The more prompt as it shows, then blanked once a key answers it.
std::string answeredPrompt(const std::string& prompt) {
  // The first CR returns to column 0, the blanks cover the prompt, and the second CR lets the next
  // text line start at the left edge. Counting bytes as columns holds only for a prompt in plain
  // ASCII.
  return prompt + "\r" + std::string(prompt.size(), ' ') + "\r";
}

TEST_F(TerminalCallerTest, LongPlainFilePausesEachScreenful) {
  pty.makeRaw(5, 80);  // four rows of text, one for the prompt
  pty.type("x ");      // x is no answer; Space goes on
  pty.type("Q");       // Q stops the file
  caller.showFile(numberedLines(12), false);
  // Nothing after the second prompt: line 9 is not shown after Q.
  const std::string screen = numberedLines(4) + answeredPrompt(kMorePrompt) + numberedLines(4, 5) +
                             answeredPrompt(kMorePrompt);
  EXPECT_EQ(pty.output(screen.size()), screen);
}

TEST_F(TerminalCallerTest, AnsiFileAndShortFileAreNotPaged) {
  pty.makeRaw(5, 80);
  // No key is queued here, so a pause in either file would have nothing to answer it. Four lines
  // just fill the text rows of a five-row window and still bring no prompt.
  caller.showFile(numberedLines(12), true);
  caller.showFile(numberedLines(4), false);
  const std::string screen = numberedLines(12) + numberedLines(4);
  EXPECT_EQ(pty.output(screen.size()), screen);
}

TEST_F(TerminalCallerTest, CodePage437GoesOutAsUtf8UnlessAsked) {
  // Byte 0x01 marks the difference between the two calls: send passes it on as a control byte,
  // while a plain file shows it as the code page's smiley. Escape sequences go through unchanged,
  // and only the box characters are converted.
  caller.send(
      "\x1b[1;33m"
      "\xc9\xcd\xbb"
      "\x01\r\n");
  caller.showFile("\x01\xb3\r\n", false);
  const std::string utf8 =
      "\x1b[1;33m"
      "╔═╗"
      "\x01\r\n"
      "☺│\r\n";
  EXPECT_EQ(pty.output(utf8.size()), utf8);
  // The second constructor argument turns conversion off, both for send and for files.
  LineCaller passThrough(line, true);
  passThrough.send("\xc9\xcd\xbb");
  passThrough.showFile("\x01\xb3\r\n", false);
  const std::string unchanged =
      "\xc9\xcd\xbb"
      "\x01\xb3\r\n";
  EXPECT_EQ(pty.output(unchanged.size()), unchanged);
}

TEST_F(TerminalCallerTest, MorePromptFitsANarrowWindow) {
  pty.makeRaw(5, 40);
  pty.type("Q");
  caller.showFile(numberedLines(12), false);
  // The whole prompt would wrap at 40 columns.
  const std::string screen = numberedLines(4) + answeredPrompt("-- More --");
  EXPECT_EQ(pty.output(screen.size()), screen);
}

// Every way a client sends Enter is one Enter, and the tail of a CR LF or CR NUL is never a
// second one, however late it comes.
TEST(LineCaller, EveryEnterFormIsOneEnter) {
  struct Case {
    const char* name;
    std::deque<std::string> chunks;
  } cases[] = {
      {"CR", {"1\r", "2\r"}},
      {"CR LF", {"1\r\n2\r\n"}},
      {"CR NUL", {"1\r", std::string("\0", 1) + "2\r"}},
      {"LF", {"1\n2\n"}},
      {"LF late after CR", {"1\r", "\n", "2\r"}},
  };
  for (const Case& c : cases) {
    MemoryLine line;
    line.incoming = c.chunks;
    LineCaller caller(line, false);
    EXPECT_EQ(caller.readLine(4, kLineAnyText), "1") << c.name;
    // In the late LF case the first read ends at the CR, before the LF has arrived. The caller has
    // to remember that CR across calls, or this read would take the lone LF as an Enter and return
    // an empty line.
    EXPECT_EQ(caller.readLine(4, kLineAnyText), "2") << c.name;
  }
}

// On a network line Ctrl-C and Ctrl-D are keys, not hangups: ignored where a prompt waits,
// a stop where a listing goes out.
TEST(LineCaller, OnANetworkLineCtrlCStopsAListingAndNothingElse) {
  MemoryLine line;
  // The line stays open when its chunks run out; otherwise the end of input would itself be a
  // hangup.
  line.closeAtEnd = false;
  line.incoming = {
      "1\x03\x04"
      "2\r",
      "\x04\x03y", "\x03\r"};
  LineCaller caller(line, false, {.controlKeysHangUp = false});
  EXPECT_EQ(caller.readLine(4, kLineDigits), "12");
  EXPECT_EQ(caller.waitForKey("YN"), 'Y');
  caller.waitForEnter();

  // Pressed while a long colour file goes out: what is left of it is not sent.
  std::string art;
  // Each row is 11 bytes, so the file is 22000 bytes, and more once each block character becomes
  // three bytes of UTF-8. The limit of a quarter, 5500 bytes, leaves room for what goes out before
  // the key is noticed.
  for (int row = 0; row < 2000; ++row)
    art += "\x1b[1;3" + std::to_string(row % 8) + "m\xdb\xdb\r\n";
  line.written.clear();
  line.incoming = {"\x03"};
  caller.showFile(art, true);
  EXPECT_LT(line.written.size(), art.size() / 4) << "the listing went on";
  EXPECT_TRUE(line.written.ends_with("\x1b[0m\r\n")) << "the colour is put back";
  // Unpressed, all of it goes.
  line.written.clear();
  caller.showFile(art, true);
  // Exact equality also rules out a colour reset or row end being added to a listing that ran to
  // its end.
  EXPECT_EQ(line.written, cp437FileToUtf8(art));
}

TEST(LineCaller, OneKeyQuestionsTakeEnterAsTheirDefaultAndTheEnterBehindAKey) {
  struct Case {
    const char* name;
    std::deque<std::string> chunks;
    char answer;
    std::string nextLine;  // what the prompt after the question reads first
  } cases[] = {
      {"Enter", {"\r", "7\r"}, 'Y', "7"},
      {"key and CR LF", {"n\r\n7\r"}, 'N', "7"},
      {"key and LF", {"n\n7\r"}, 'N', "7"},
      {"others ignored", {"x\x1b[Au\r", "7\r"}, 'U', "7"},
      {"an Enter typed after the key answers the next prompt", {"n", "\r\n7\r"}, 'N', ""},
  };
  for (const Case& c : cases) {
    MemoryLine line;
    line.incoming = c.chunks;
    LineCaller caller(line, false);
    EXPECT_EQ(caller.askKey("YNU", 'Y'), c.answer) << c.name;
    // An Enter in the same chunk as the key goes with it, so "n\r\n7\r" leaves "7" for this
    // prompt. In the last case the Enter comes in a chunk of its own and ends this read with no
    // text.
    EXPECT_EQ(caller.readLine(4, kLineDigits), c.nextLine) << c.name;
  }
}

TEST(LineCaller, AWaitForAKeyEndsAtItsTimeAndIsNoKeyForAReply) {
  MemoryLine line;
  line.closeAtEnd = false;
  line.incoming = {"\x1b[24;80R", "\r\n"};
  LineCaller caller(line, false);
  // The position report is skipped and the wait goes on to the CR behind it. The LF left after
  // that CR is no key either, so the second wait runs out its 50 milliseconds.
  EXPECT_TRUE(caller.keyBefore(Clock::now() + std::chrono::seconds(5)));
  EXPECT_TRUE(isEnterKey(caller.nextKey()));
  EXPECT_FALSE(caller.keyBefore(Clock::now() + std::chrono::milliseconds(50))) << "LF after CR";
}

TEST(LineCaller, RepliesAndOverlongSequencesNeverReachAPrompt) {
  MemoryLine line;
  line.incoming = {"\x1b[24;80R", "\x1b[" + std::string(100, '1') + "m", "7\r"};
  LineCaller caller(line, false);
  // A leak from either sequence would show here, since both hold digits that this prompt accepts.
  EXPECT_EQ(caller.readLine(4, kLineDigits), "7");
}

// However an over-long sequence arrives, no more than the bound of it is taken as one key,
// and the rest of it never reaches a prompt; what follows it does.
TEST(LineCaller, AnOverlongSequenceIsDroppedHoweverItArrives) {
  // The bound is 32 bytes, as the "exactly the bound" case shows: ESC, [, 29 ones and m. Forty
  // ones make a sequence of 43 bytes.
  const std::string ones(40, '1');
  struct {
    const char* name;
    std::deque<std::string> chunks;
  } cases[] = {
      {"in one read", {"\x1b[" + ones + "m7\r"}},
      {"split across reads", {"\x1b[" + ones.substr(0, 20), ones.substr(20), "m", "7\r"}},
      {"split at the bound", {"\x1b[" + std::string(30, '1'), "1m7", "\r"}},
      {"ended by garbage",
       {"\x1b[" + ones +
        "\x01"
        "7\r"}},
      {"exactly the bound", {"\x1b[" + std::string(29, '1') + "m7\r"}},
      {"parameters by the thousand", {"\x1b[", std::string(2000, ';'), "m7\r"}},
  };
  for (const auto& c : cases) {
    MemoryLine line;
    line.incoming = c.chunks;
    LineCaller caller(line, false);
    // Any text is accepted, so a leaked 1, semicolon or m would show in the result; a digits-only
    // read would hide the last two.
    EXPECT_EQ(caller.readLine(4, kLineAnyText), "7") << c.name;
  }
}

// The row an input ended on is ended before the next output, unless that output starts a
// row of its own.
TEST(LineCaller, OutputAfterAnInputStartsOnItsOwnRow) {
  struct Case {
    const char* name;
    std::vector<std::string> sends;
    std::string screen;
  } cases[] = {
      {"text", {"\xc9"}, "5\r\n\xe2\x95\x94"},
      {"line end", {"\r\nX"}, "5\r\nX"},
      {"clear", {"\x1b[2J\x1b[HX"}, "5\x1b[2J\x1b[HX"},
      {"colour first", {"\x1b[1;33m", "X"}, "5\x1b[1;33m\r\nX"},
  };
  for (const Case& c : cases) {
    MemoryLine line;
    line.incoming = {"5\r"};
    LineCaller caller(line, false);
    caller.readLine(4, kLineDigits);
    for (const std::string& bytes : c.sends) caller.send(bytes);
    // A further send shows that the row end is owed once and not repeated. A colour sequence does
    // not settle it: it goes out first, and the row end waits for the X.
    caller.send("Y");
    EXPECT_EQ(line.written, c.screen + "Y") << c.name;
  }
}

TEST(LineCaller, NoEchoWhenTheFarEndEchoes) {
  MemoryLine line;
  line.echoes = false;
  line.incoming = {"12\x7f\r"};
  LineCaller caller(line, false);
  EXPECT_EQ(caller.readLine(4, kLineAnyText), "1");
  caller.send("X");
  // Nothing was echoed, so no row end is owed before the X either.
  EXPECT_EQ(line.written, "X");
}

TEST(LineCaller, AFailedWriteIsAHangup) {
  MemoryLine line;
  line.failWrites = true;
  LineCaller caller(line, false);
  EXPECT_THROW(caller.send("menu"), CallerHangup);
  EXPECT_EQ(caller.cause(), HangupCause::Line);
}

TEST(LineCaller, IdleCallerIsWarnedOnceThenDisconnected) {
  MemoryLine line;
  line.closeAtEnd = false;
  LineCaller caller(line, false, {.idleLimit = std::chrono::milliseconds(50)});
  EXPECT_THROW(caller.readLine(4, kLineAnyText), CallerHangup);
  EXPECT_EQ(caller.cause(), HangupCause::Idle);
  size_t warning = line.written.find(kIdleWarning);
  ASSERT_NE(warning, std::string::npos) << line.written;
  EXPECT_EQ(line.written.find(kIdleWarning, warning + 1), std::string::npos) << "warned twice";
  // Searching from the warning's position also checks the order: the goodbye must come after the
  // warning.
  EXPECT_NE(line.written.find(kIdleDisconnect, warning), std::string::npos) << line.written;
}

TEST(LineCaller, ShutdownIsToldAndEndsTheRun) {
  MemoryLine line;
  line.closeAtEnd = false;
  // This type is one a signal handler may set while the program runs. It is already set here, so
  // the first wait ends the run.
  volatile sig_atomic_t stop = 1;
  LineCaller caller(line, false, {.stopRequested = &stop});
  EXPECT_THROW(caller.waitForEnter(), CallerHangup);
  EXPECT_EQ(caller.cause(), HangupCause::Shutdown);
  EXPECT_NE(line.written.find(kGoingDown), std::string::npos);
}

TEST(LineCaller, HangupDuringAPauseEndsItAtOnce) {
  MemoryLine line;  // closed from the start
  LineCaller caller(line, false);
  auto start = Clock::now();
  EXPECT_THROW(caller.pause(60000), CallerHangup);
  // The bound is loose so that a slow machine passes, yet far too short for the full pause.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
}

TEST(LineCaller, TimeLimitWarnsOnceThenEndsTheRunWhateverIsTyped) {
  MemoryLine line;
  line.closeAtEnd = false;
  line.incoming = {"1\r", "2\r"};
  // The limits are counted from this instant, taken before the caller exists, so the elapsed time
  // checked below cannot fall short of 300 milliseconds. Two lines are answered at once and the
  // third read waits through the warning at 150 and the end at 300.
  auto start = Clock::now();
  LineCaller caller(line, false,
                    {.giveUpAt = start + std::chrono::milliseconds(300),
                     .timeUpText = kTimeUp,
                     .warnAt = start + std::chrono::milliseconds(150),
                     .warningText = kTimeWarning});
  EXPECT_EQ(caller.readLine(4, kLineAnyText), "1");
  EXPECT_EQ(caller.readLine(4, kLineAnyText), "2");
  EXPECT_THROW(caller.readLine(4, kLineAnyText), CallerHangup);
  EXPECT_EQ(caller.cause(), HangupCause::TimeUp);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
  size_t warning = line.written.find(kTimeWarning);
  ASSERT_NE(warning, std::string::npos) << line.written;
  EXPECT_EQ(line.written.find(kTimeWarning, warning + 1), std::string::npos) << "warned twice";
  EXPECT_NE(line.written.find(kTimeUp, warning), std::string::npos) << line.written;
}

TEST(LineCaller, TimeAlreadyGoneEndsAtTheFirstWaitWithoutAWarning) {
  MemoryLine line;
  // An Enter is ready, yet the wait below must still throw: time that has run out counts before
  // waiting input. With both moments past, just the final text is told.
  line.incoming = {"1\r"};
  Deadline gone = Clock::now() - std::chrono::milliseconds(1);
  LineCaller caller(line, false,
                    {.giveUpAt = gone,
                     .timeUpText = kTimeUp,
                     .warnAt = gone - std::chrono::minutes(1),
                     .warningText = kTimeWarning});
  EXPECT_THROW(caller.waitForEnter(), CallerHangup);
  EXPECT_EQ(caller.cause(), HangupCause::TimeUp);
  EXPECT_EQ(line.written.find(kTimeWarning), std::string::npos) << line.written;
  EXPECT_NE(line.written.find(kTimeUp), std::string::npos) << line.written;
}

TEST(LineCaller, TimeRunningOutEndsAPause) {
  MemoryLine line;
  line.closeAtEnd = false;
  auto start = Clock::now();
  LineCaller caller(line, false, {.giveUpAt = start + std::chrono::milliseconds(100)});
  EXPECT_THROW(caller.pause(60000), CallerHangup);
  EXPECT_EQ(caller.cause(), HangupCause::TimeUp);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
}

TEST(LineCaller, AStageBeforeTheVisitEndsWithItsOwnTextAndLeavesTheVisitsTime) {
  struct Case {
    const char* name;
    // Whichever limit comes first ends the wait and decides the text, so each case makes one of
    // them 20 milliseconds and the other five minutes.
    std::chrono::milliseconds stage, visit;
    const char* told;
  } cases[] = {
      {"the stage ends first", std::chrono::milliseconds(20), std::chrono::minutes(5),
       "The login took too long."},
      {"the visit's time ends first", std::chrono::minutes(5), std::chrono::milliseconds(20),
       kTimeUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryLine line;
    line.closeAtEnd = false;
    Deadline visitEnds = Clock::now() + c.visit;
    LineCaller caller(line, false, {.giveUpAt = visitEnds, .timeUpText = kTimeUp});
    caller.beginStage(Clock::now() + c.stage, "The login took too long.");
    EXPECT_THROW(caller.waitForEnter(), CallerHangup);
    EXPECT_EQ(caller.cause(), HangupCause::TimeUp);
    EXPECT_NE(line.written.find(c.told), std::string::npos) << line.written;
    // The first row end after the text must be the last two bytes written, which means nothing was
    // sent after it.
    EXPECT_EQ(line.written.find("\r\n", line.written.find(c.told)), line.written.size() - 2)
        << "told once: " << line.written;
    // Ending the stage brings back the visit's own deadline unchanged, even after a hangup and
    // even if that moment has passed.
    caller.endStage();
    EXPECT_EQ(caller.endsAt(), visitEnds);
  }
}

}  // namespace
}  // namespace quorvex
