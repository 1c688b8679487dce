/*
 * Feeds fixed input text to a scripted caller and checks what its reads return and consume.
 * CallerStreams joins one input string to the caller with its screen and notice output, and each
 * test builds its own. Reads within a test share that input in order, so a later read shows how
 * much an earlier one took. Input that runs out surfaces as CallerHangup.
 */
#include "local/scripted_caller.h"

#include <gtest/gtest.h>

#include "host/host_services.h"
#include "support/test_support.h"

namespace quorvex {
namespace {

using testing::CallerStreams;

TEST(ScriptedCaller, EachReadLineTakesOneLineWithoutItsLineEnd) {
  CallerStreams script("7\r\nq\n\n123456\nlast");
  EXPECT_EQ(script.caller.readLine(4, kLineAnyText), "7");
  EXPECT_EQ(script.caller.readLine(4, kLineAnyText), "q");
  EXPECT_EQ(script.caller.readLine(4, kLineAnyText), "");
  // What does not fit is dropped, not left for the next read.
  EXPECT_EQ(script.caller.readLine(4, kLineAnyText), "1234");
  EXPECT_EQ(script.caller.readLine(4, kLineAnyText), "last");
  EXPECT_THROW(script.caller.readLine(4, kLineAnyText), CallerHangup);
}

TEST(ScriptedCaller, ReadLineDecodesKeysByMode) {
  // In digit mode x, the arrow sequence and y drop out, leaving 12; on the next line backspace
  // erases the 2, so 9 makes 19. The literals are split because a hex escape would swallow a
  // following digit or A to F.
  CallerStreams script(
      "x1\x1b[B"
      "2y\n12\x08"
      "9\n\xc4"
      "A\n");
  EXPECT_EQ(script.caller.readLine(4, kLineDigits), "12");
  EXPECT_EQ(script.caller.readLine(4, kLineDigits), "19");
  EXPECT_EQ(script.caller.readLine(4, kLineAnyText),
            "\xc4"
            "A");
}

TEST(ScriptedCaller, CtrlCInALineIsAHangup) {
  CallerStreams script(
      "1\x03"
      "2\n");
  EXPECT_THROW(script.caller.readLine(4, kLineAnyText), CallerHangup);
}

TEST(ScriptedCaller, WaitForKeyTakesLinesUntilOneHoldsAKeyOfTheSet) {
  struct {
    const char* script;
    const char* keys;
    char key;
    const char* nextLine;  // what the following read gets
  } cases[] = {
      {"A\nrest\n", "AS", 'A', "rest"},
      {"s\nrest\n", "AS", 'S', "rest"},  // case ignored, returned as in the set
      {"S\nrest\n", "aS", 'S', "rest"},
      {"a\nrest\n", "aS", 'a', "rest"},
      {"x\n\nhello\nzs a\nrest\n", "AS", 'S', "rest"},  // first key of the set wins
      {"\x1b[A\n\x1b[1;5A"
       "\nx\x1bOA"
       "a\nrest\n",
       "AS", 'A', "rest"},
      {"bab\nrest", "AB", 'B', "rest"},
  };
  // The trailing read proves the rest of the matching line went too: bab yields B, then the read
  // gets rest, not ab.
  for (const auto& c : cases) {
    CallerStreams script(c.script);
    EXPECT_EQ(script.caller.waitForKey(c.keys), c.key) << ::testing::PrintToString(c.script);
    EXPECT_EQ(script.caller.nextLine(), c.nextLine) << ::testing::PrintToString(c.script);
  }
}

TEST(ScriptedCaller, WaitForKeyHangsUpAtTheEndOfInput) {
  // The A here ends an arrow sequence, so it does not count as the key A.
  CallerStreams script("x\ny\n\x1b[A\n");
  EXPECT_THROW(script.caller.waitForKey("AS"), CallerHangup);
}

TEST(ScriptedCaller, AnEnterWaitTakesOneLineWhateverItHolds) {
  CallerStreams script("Q\n\nrest");
  script.caller.waitForEnter();
  script.caller.waitForEnter();
  EXPECT_EQ(script.caller.readLine(4, kLineAnyText), "rest");
  EXPECT_THROW(script.caller.waitForEnter(), CallerHangup);
}

TEST(ScriptedCaller, NoticesGoToTheirOwnStreamAndNeverWait) {
  CallerStreams script("kept\n");
  script.caller.notice("Downloads are off.", true);
  script.caller.send("screen");
  EXPECT_EQ(script.notices.text(), "Downloads are off.\n");
  EXPECT_EQ(script.screen.text(), "screen");
  EXPECT_EQ(script.caller.nextLine(), "kept");
}

}  // namespace
}  // namespace quorvex
