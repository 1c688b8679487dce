// Stored UTC times as the sysop and the module see them: local time, minutes, or never.
#include "accounts/account_time.h"

#include <gtest/gtest.h>

#include "login/welcome_back.h"
#include "support/test_support.h"

namespace quorvex {
namespace {

using testing::localTime;

TEST(AccountTime, ShownInLocalTimeToTheMinuteOrAsNever) {
  EXPECT_EQ(localTimeText(localTime(2026, 3, 9, 7, 5, 59)), "2026-03-09 07:05");
  EXPECT_EQ(localTimeText(localTime(1999, 12, 31, 23, 59)), "1999-12-31 23:59");
  EXPECT_EQ(localTimeText(std::nullopt), "never");
}

TEST(AccountTime, TheWelcomeBackLineNamesTheDayInLocalTime) {
  EXPECT_EQ(localDateText(localTime(2026, 12, 22, 14, 3, 40)), "Tuesday 22 December 2026 at 14:03");
  EXPECT_EQ(localDateText(localTime(2027, 1, 3, 0, 0)), "Sunday 3 January 2027 at 00:00");
  EXPECT_EQ(welcomeBackText("Alice", localTime(2026, 12, 22, 14, 3)),
            "Welcome back, Alice. Your last call was Tuesday 22 December 2026 at 14:03.");
  EXPECT_EQ(welcomeBackText("Alice", std::nullopt), "This is your first call.");
}

TEST(AccountTime, PreviousCallBecomesTheModulesLastCallInLocalTime) {
  UserRecord user{9, 9, 9, 9, 9, kColourTerminal};
  setLastCall(user, localTime(2026, 12, 22, 18, 4));
  EXPECT_EQ(user.lastCallYear, 126);
  EXPECT_EQ(user.lastCallMonth, 12);
  EXPECT_EQ(user.lastCallDay, 22);
  EXPECT_EQ(user.lastCallHour, 18);
  EXPECT_EQ(user.lastCallMinute, 4);
  EXPECT_EQ(user.userFlags, kColourTerminal);
}

TEST(AccountTime, NoPreviousCallOrOneTheRecordCannotHoldIsNeverCalled) {
  for (std::optional<UtcSeconds> previous :
       {std::optional<UtcSeconds>(), std::optional<UtcSeconds>(localTime(1890, 1, 1, 0, 0)),
        std::optional<UtcSeconds>(int64_t{1} << 40)}) {
    UserRecord user{9, 9, 9, 9, 9, kColourTerminal};
    setLastCall(user, previous);
    EXPECT_EQ(user.lastCallYear + user.lastCallMonth + user.lastCallDay + user.lastCallHour +
                  user.lastCallMinute,
              0);
  }
}

}  // namespace
}  // namespace quorvex
