// The sysop's reach into a caller's run: a message between the caller's keys with their row
// drawn again as it stood, a call ended, each key reported.
#include "caller/sysop_link.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "caller/line_caller.h"
#include "host/host_services.h"
#include "support/memory_line.h"

namespace quorvex {
namespace {

using testing::MemoryLine;

/// Gives its message when asked for the nth time (1: before the first key is read).
struct ScriptedSysop : SysopLink {
  void keyed() override { ++keys; }
  bool hangupAsked() override { return hangup; }
  // The count goes up before it is compared, so the first call is number 1 and the default
  // messageAt of 0 gives no message. Only one call can match, so the message is handed over once.
  std::vector<std::string> messages() override {
    return ++asked == messageAt ? std::vector<std::string>{message} : std::vector<std::string>{};
  }
  int messageAt = 0;
  std::string message;
  bool hangup = false;
  int asked = 0;
  int keys = 0;
};

TEST(SysopLink, AMessageGoesOnARowOfItsOwnAndTheCallersRowIsDrawnAgain) {
  struct Case {
    const char* name;
    std::string before;  // what the host wrote before the input
    // Each entry counts as one key however many bytes it holds: "c\r" adds one to the sysop's
    // count, not two.
    std::vector<std::string> keys;
    // One more than the entries read before the message. With "a", "b", "c\r" and 3, the message
    // comes after "b", so the row drawn again ends in "ab".
    int messageAt;
    bool cp437;
    std::string message;
    // The row comes back as the bytes that were written, not as the text they leave: after a, b
    // and an erase it ends in "ab\b \b". A message that starts on an empty row has no row break
    // before it.
    std::string shown;  // what the message wrote, from its row break to the row drawn again
  } cases[] = {
      {"the prompt and what was typed",
       "\r\nCommand: ",
       {"a", "b", "c\r"},
       3,
       false,
       "Hi",
       "\r\nMessage from the sysop: Hi\r\nCommand: ab"},
      {"an erased key stays erased",
       "\r\nCommand: ",
       {"a", "b", "\x7f", "c\r"},
       4,
       false,
       "Hi",
       "\r\nMessage from the sysop: Hi\r\nCommand: ab\b \b"},
      {"only what follows a clear",
       "text\x1b[2J\x1b[HCommand: ",
       {"a", "\r"},
       2,
       false,
       "Hi",
       "\r\nMessage from the sysop: Hi\r\nCommand: a"},
      {"colour stays with the row",
       "\r\n\x1b[1;33mCommand: ",
       {"\r"},
       1,
       false,
       "Hi",
       "\r\nMessage from the sysop: Hi\r\n\x1b[1;33mCommand: "},
      {"at the start of an empty row",
       "text\r\n",
       {"\r"},
       1,
       false,
       "Hi",
       "Message from the sysop: Hi\r\n"},
      {"control bytes shown as ?",
       "> ",
       {"\r"},
       1,
       false,
       "a\x1b[2Jb",
       "\r\nMessage from the sysop: a?[2Jb\r\n> "},
      {"beyond ASCII as ? for code page 437",
       "> ",
       {"\r"},
       1,
       true,
       "caf\xc3\xa9",
       "\r\nMessage from the sysop: caf??\r\n> "},
      {"beyond ASCII as it is for UTF-8",
       "> ",
       {"\r"},
       1,
       false,
       "caf\xc3\xa9",
       "\r\nMessage from the sysop: caf\xc3\xa9\r\n> "},
  };
  // A new line, sysop and caller for each case, so both counts start at zero.
  for (const Case& c : cases) {
    MemoryLine line;
    line.incoming.assign(c.keys.begin(), c.keys.end());
    ScriptedSysop sysop;
    sysop.messageAt = c.messageAt;
    sysop.message = c.message;
    LineCaller caller(line, c.cp437, {.sysop = &sysop});
    caller.put(c.before);
    line.written.clear();
    caller.readLine(20, kLineAnyText);
    // Searched for rather than compared whole, because the echo of the keys stands around it.
    EXPECT_NE(line.written.find(c.shown), std::string::npos)
        << c.name << ": " << ::testing::PrintToString(line.written);
    EXPECT_EQ(sysop.keys, static_cast<int>(c.keys.size())) << c.name;
  }
}

TEST(SysopLink, AMessageAfterAnAnswerIsNotFollowedByTheAnsweredRow) {
  MemoryLine line;
  // The first entry answers readLine, the second waitForEnter.
  line.incoming = {"x\r", "\r"};
  ScriptedSysop sysop;
  sysop.messageAt = 2;  // after the first answer, before the next key
  sysop.message = "Hi";
  LineCaller caller(line, false, {.sysop = &sysop});
  caller.put("Name: ");
  EXPECT_EQ(caller.readLine(20, kLineAnyText), "x");
  // Leaves only what waitForEnter writes, so the exact comparison would catch "Name: x" drawn
  // again.
  line.written.clear();
  caller.waitForEnter();
  EXPECT_EQ(line.written, "\r\nMessage from the sysop: Hi\r\n");
}

TEST(SysopLink, AHangupTellsTheCallerAndEndsTheRun) {
  MemoryLine line;
  // With no keys given and the line kept open, the hangup has to come from the sysop's answer, not
  // from the line ending.
  line.closeAtEnd = false;
  ScriptedSysop sysop;
  sysop.hangup = true;
  LineCaller caller(line, false, {.sysop = &sysop});
  EXPECT_THROW(caller.readLine(20, kLineAnyText), CallerHangup);
  EXPECT_EQ(caller.cause(), HangupCause::Sysop);
  EXPECT_EQ(line.written, "\r\nThe sysop ended your call.\r\n");
  // A transfer's own wait looks too.
  EXPECT_THROW(caller.checkStop(), CallerHangup);
}

TEST(SysopLink, ARowLongerThanAPromptIsNotDrawnAgain) {
  MemoryLine line;
  line.incoming = {"\r"};
  ScriptedSysop sysop;
  sysop.messageAt = 1;
  sysop.message = "Hi";
  LineCaller caller(line, false, {.sysop = &sysop});
  // One row of 5000 characters with no break in it.
  caller.put(std::string(5000, 'x'));
  line.written.clear();
  caller.readLine(20, kLineAnyText);
  // Compared whole, so even a shortened piece of the long row after the message would fail.
  EXPECT_EQ(line.written, "\r\nMessage from the sysop: Hi\r\n");
}

}  // namespace
}  // namespace quorvex
