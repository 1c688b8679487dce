/*
 * Turns UTC seconds into local calendar parts through one helper, localParts, and formats them as
 * text or as the small fields of a UserRecord. The time zone is the process's own. When a time is
 * absent or cannot be converted, each caller of the helper falls back to its own neutral result:
 * "never", an empty string or zeroed fields.
 */
#include "accounts/account_time.h"

#include <cstdio>
#include <ctime>

namespace quorvex {

namespace {

std::optional<std::tm> localParts(UtcSeconds time) {
  std::time_t seconds = static_cast<std::time_t>(time);
  std::tm parts{};
  // localtime_r returns null when the year does not fit in an int; the reentrant form fills our
  // own parts instead of a shared buffer.
  if (localtime_r(&seconds, &parts) == nullptr) return std::nullopt;
  return parts;
}

}  // namespace

UtcSeconds utcSecondsNow() {
  return static_cast<UtcSeconds>(std::time(nullptr));
}

std::string localTimeText(std::optional<UtcSeconds> time) {
  if (!time) return "never";
  std::optional<std::tm> parts = localParts(*time);
  if (!parts) return "never";
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 2026-12.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", parts->tm_year + 1900,
                parts->tm_mon + 1, parts->tm_mday, parts->tm_hour, parts->tm_min);
  return text;
}

std::string localDateText(UtcSeconds time) {
  // Our own names: the board's locale must not change what callers read.
  static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  std::optional<std::tm> parts = localParts(time);
  // Both values index the name tables below, so they are checked before use.
  if (!parts || parts->tm_wday < 0 || parts->tm_wday > 6 || parts->tm_mon < 0 ||
      parts->tm_mon > 11) {
    return "";
  }
  char text[96];
  std::snprintf(text, sizeof text, "%s %d %s %d at %02d:%02d", kDays[parts->tm_wday],
                parts->tm_mday, kMonths[parts->tm_mon], parts->tm_year + 1900, parts->tm_hour,
                parts->tm_min);
  return text;
}

void setLastCall(UserRecord& user, std::optional<UtcSeconds> previousCall) {
  // Zeroed first, so both early returns leave the record reading as never called.
  user.lastCallYear = user.lastCallMonth = user.lastCallDay = 0;
  user.lastCallHour = user.lastCallMinute = 0;
  if (!previousCall) return;
  std::optional<std::tm> parts = localParts(*previousCall);
  // The year is stored as an offset from 1900 in one byte: 2026 becomes 126, and 255 is the last
  // that fits.
  if (!parts || parts->tm_year < 0 || parts->tm_year > 255) return;
  user.lastCallYear = static_cast<uint8_t>(parts->tm_year);
  user.lastCallMonth = static_cast<uint8_t>(parts->tm_mon + 1);
  user.lastCallDay = static_cast<uint8_t>(parts->tm_mday);
  user.lastCallHour = static_cast<uint8_t>(parts->tm_hour);
  user.lastCallMinute = static_cast<uint8_t>(parts->tm_min);
}

}  // namespace quorvex
