/*
 * Checks how a calendar time is packed into the 16-bit date and time words of DOS. The expected
 * words come from two small helpers that spell out the bit layout, so the code under test does not
 * judge itself. One test passes broken-down times straight in, the other starts from a time_t and
 * goes through the local time zone.
 */
#include "host/dos_time.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace quorvex {
namespace {

// std::tm counts years from 1900 and months from 0, so March 2024 is held as 124 and 2.
std::tm wallClock(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  return local;
}

// Seven bits of years since 1980, four of month, five of day: 2024-03-05 gives 44 << 9 | 3 << 5 |
// 5 = 22629. Nothing is clamped here, so callers must stay within 1980 to 2107.
uint16_t dosDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// Seconds are stored halved, so 38 and 39 both become 19.
uint16_t dosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

TEST(PackDosStamp, PacksEveryFieldAndClampsTheYear) {
  struct {
    std::tm local;
    uint16_t date;
    uint16_t time;
  } cases[] = {
      {wallClock(2024, 3, 5, 14, 27, 39), dosDate(2024, 3, 5), dosTime(14, 27, 38)},
      {wallClock(1980, 1, 1, 0, 0, 0), dosDate(1980, 1, 1), 0},
      {wallClock(2107, 12, 31, 23, 59, 59), dosDate(2107, 12, 31), dosTime(23, 59, 58)},
      // 2044 puts a 1 in the top bit of the date: the field is unsigned.
      {wallClock(2044, 6, 30, 8, 5, 0), 0x8000 | (0 << 9) | (6 << 5) | 30, dosTime(8, 5, 0)},
      // Before 1980: the earliest stamp; after 2107: the latest.
      {wallClock(1979, 12, 31, 23, 59, 59), dosDate(1980, 1, 1), 0},
      {wallClock(1970, 1, 1, 0, 0, 0), dosDate(1980, 1, 1), 0},
      {wallClock(2108, 1, 1, 0, 0, 0), dosDate(2107, 12, 31), dosTime(23, 59, 58)},
      {wallClock(2400, 7, 4, 12, 0, 0), dosDate(2107, 12, 31), dosTime(23, 59, 58)},
  };
  for (const auto& c : cases) {
    DosStamp stamp = packDosStamp(c.local);
    EXPECT_EQ(stamp.date, c.date) << "year " << c.local.tm_year + 1900;
    EXPECT_EQ(stamp.time, c.time) << "year " << c.local.tm_year + 1900;
  }
}

TEST(DosStampOf, UsesLocalWallClockTime) {
  time_t when = testing::localTime(2023, 11, 9, 17, 42, 10);
  DosStamp stamp = dosStampOf(when);
  EXPECT_EQ(stamp.date, dosDate(2023, 11, 9));
  EXPECT_EQ(stamp.time, dosTime(17, 42, 10));
}

}  // namespace
}  // namespace quorvex
