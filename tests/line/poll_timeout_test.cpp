// The wait handed to poll(): rounded up, never negative, never overflowing.
#include "line/poll_timeout.h"

#include <gtest/gtest.h>

#include <climits>

namespace quorvex {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// poll() takes whole milliseconds as an int and waits without end on a negative number, so overdue
// times must give 0. Rounding up matters because a wait cut short would wake the caller before its
// deadline: 1 ms and 1 ns must give 2, not 1.
TEST(PollTimeout, TimeLeftIsRoundedUpAndBoundedBothWays) {
  struct Case {
    const char* name;
    Clock::duration left;
    int expected;
  } cases[] = {
      {"nothing left", Clock::duration::zero(), 0},
      {"overdue", -milliseconds(5), 0},
      {"the most overdue", Clock::duration::min(), 0},
      {"a nanosecond", nanoseconds(1), 1},
      {"a millisecond exactly", milliseconds(1), 1},
      {"just over a millisecond", milliseconds(1) + nanoseconds(1), 2},
      {"beyond a minute", seconds(61), 61'000},
      {"beyond an hour", hours(2), 7'200'000},
      {"the longest wait less a nanosecond", kLongestPollWait - nanoseconds(1), INT_MAX},
      {"the longest wait", kLongestPollWait, INT_MAX},
      {"a year", hours(24 * 365), INT_MAX},
      {"the clock's whole range", Clock::duration::max(), INT_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pollTimeout(c.left), c.expected) << c.name;
  }
}

TEST(PollTimeout, DeadlinesFarOrPastNeverOverflow) {
  // A default Deadline is the clock's zero point. From an hour before it, the present is a
  // negative count, and Deadline::max() minus a negative count no longer fits the type.
  // Deadline::min() minus a positive count fails the same way at the other end, so a plain
  // subtraction will not do for these cases.
  const Deadline epoch{};
  const Deadline beforeEpoch = epoch - hours(1);
  struct Case {
    const char* name;
    Deadline deadline;
    Deadline now;
    int expected;
  } cases[] = {
      {"now", epoch + seconds(9), epoch + seconds(9), 0},
      {"passed", epoch + seconds(9), epoch + seconds(10), 0},
      {"the earliest deadline", Deadline::min(), epoch + seconds(10), 0},
      {"the earliest deadline before the epoch", Deadline::min(), beforeEpoch, 0},
      {"soon", epoch + seconds(10) + nanoseconds(1), epoch + seconds(10), 1},
      {"in 90 seconds", epoch + seconds(100), epoch + seconds(10), 90'000},
      {"never", Deadline::max(), epoch + seconds(10), INT_MAX},
      {"never, seen from before the epoch", Deadline::max(), beforeEpoch, INT_MAX},
      {"never, seen from the earliest moment", Deadline::max(), Deadline::min(), INT_MAX},
      {"soon, seen from before the epoch", beforeEpoch + milliseconds(3), beforeEpoch, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pollTimeout(c.deadline, c.now), c.expected) << c.name;
  }
}

TEST(PollTimeout, FromThisMomentAFutureDeadlineWaitsAndAPastOneDoesNot) {
  // This form reads the clock itself, so only a deadline that is clearly past or unreachably far
  // has an exact answer.
  EXPECT_EQ(pollTimeout(Clock::now() - seconds(1)), 0);
  EXPECT_EQ(pollTimeout(Deadline::max()), INT_MAX);
  int soon = pollTimeout(Clock::now() + seconds(10));
  // A little time passes between building the deadline and measuring what is left, so a range is
  // checked; a full second is allowed for a slow machine.
  EXPECT_GT(soon, 9'000);
  EXPECT_LE(soon, 10'000);
}

}  // namespace
}  // namespace quorvex
