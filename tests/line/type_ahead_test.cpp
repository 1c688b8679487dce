// Type-ahead: a few KiB of a caller's keys kept in order, the rest of a flood dropped.
#include "line/type_ahead.h"

#include <gtest/gtest.h>

#include "caller/colour_question.h"
#include "support/memory_line.h"

namespace quorvex {
namespace {

using testing::MemoryLine;

TEST(TypeAhead, KeepsKeysInOrderUpToTheLimitAndDropsWhatIsWaitingBeyondIt) {
  MemoryLine line;
  line.closeAtEnd = false;
  line.incoming = {"abc", std::string(kTypeAheadLimit, 'x'), "late", "later"};
  TypeAhead typed;
  ASSERT_EQ(typed.read(line, Clock::now()), ReadStatus::Data);
  typed.take(1);
  EXPECT_EQ(typed.unread(), "bc");
  ASSERT_EQ(typed.read(line, Clock::now()), ReadStatus::Data);
  // Full: the chunks already waiting are read and dropped, not kept for later.
  EXPECT_EQ(typed.unread(), "bc" + std::string(kTypeAheadLimit - 2, 'x'));
  EXPECT_TRUE(line.incoming.empty());
  typed.take(kTypeAheadLimit);
  EXPECT_TRUE(typed.empty());
  typed.add("next");
  EXPECT_EQ(typed.unread(), "next");
}

TEST(ColourQuestion, FindsTheAnswerAmongKeysAndKeepsTheKeys) {
  struct Case {
    const char* name;
    std::deque<std::string> chunks;
    bool colour;
    std::string typedAhead;
  } cases[] = {
      {"the answer alone", {"\x1b[24;80R"}, true, ""},
      {"keys around it", {"ab\x1b[24;80Rcd"}, true, "abcd"},
      {"split across reads", {"ab\x1b[2", "4;8", "0Rcd"}, true, "abcd"},
      {"no answer", {"ab", "\x1b[A"}, false, "ab\x1b[A"},
      {"an escape left open at the end", {"ab\x1b["}, false, "ab\x1b["},
      {"a flood before the answer",
       {std::string(3 * kTypeAheadLimit, 'a'), "\x1b[1;1R"},
       true,
       std::string(kTypeAheadLimit, 'a')},
  };
  for (const Case& c : cases) {
    MemoryLine line;
    line.incoming = c.chunks;
    std::string typedAhead;
    EXPECT_EQ(askForColour(line, typedAhead, std::chrono::milliseconds(200)), c.colour) << c.name;
    EXPECT_EQ(typedAhead, c.typedAhead) << c.name;
  }
}

}  // namespace
}  // namespace quorvex
