// The colour question: the terminal's answer found among the caller's keys and across reads.
#include "caller/colour_question.h"

#include <gtest/gtest.h>

#include <deque>

#include "line/type_ahead.h"
#include "support/memory_line.h"

namespace quorvex {
namespace {

using testing::MemoryLine;

// The answer is cut out of the stream and the other bytes stay in order: "ab\x1b[2", "4;8", "0Rcd"
// gives true and leaves "abcd". Bytes that turn out to be no answer are handed back whole, even an
// escape still open at the end. In the flood case only kTypeAheadLimit of the keys are kept, yet
// the answer behind them still counts.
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
      {"split right after the escape", {"ab\x1b", "[24;80Rcd"}, true, "abcd"},
      {"an answer that is no position", {"\x1b[?1;2R"}, false, "\x1b[?1;2R"},
      {"a key between two escapes", {"\x1b[1\x1b[2;3R"}, true, "\x1b[1"},
      {"no answer", {"ab", "\x1b[A"}, false, "ab\x1b[A"},
      {"an escape left open at the end", {"ab\x1b["}, false, "ab\x1b["},
      {"a flood before the answer",
       {std::string(3 * kTypeAheadLimit, 'a'), "\x1b[1;1R"},
       true,
       std::string(kTypeAheadLimit, 'a')},
  };
  for (const Case& c : cases) {
    // A fresh line and typedAhead keep one case's leftover bytes out of the next.
    MemoryLine line;
    line.incoming = c.chunks;
    std::string typedAhead;
    EXPECT_EQ(askForColour(line, typedAhead, std::chrono::milliseconds(200)), c.colour) << c.name;
    EXPECT_EQ(typedAhead, c.typedAhead) << c.name;
  }
}

}  // namespace
}  // namespace quorvex
