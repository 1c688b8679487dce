// Type-ahead: a few KiB of a caller's keys kept in order, the rest of a flood dropped.
#include "line/type_ahead.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quorvex
