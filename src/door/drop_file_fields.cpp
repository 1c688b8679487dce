/*
 * Cuts drop-file text into trimmed lines and reads single lines as port numbers, bounded integers,
 * dates or minute counts. splitDropLines comes first, and the views it returns point into the text
 * it was given, so that text must outlive the DropLines. The parsers answer a value that does not
 * fit with nothing, or with Broken for a date, and leave the error message to their callers.
 */
#include "door/drop_file_fields.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace quorvex {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Empty text fails, which is how "COM:" with no port number is refused.
bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

int daysInMonth(int month, int year) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

std::string_view DropLines::at(int number) const {
  if (number < 1 || static_cast<size_t>(number) > lines.size()) return {};
  return lines[number - 1];
}

bool DropLines::blank() const {
  for (std::string_view line : lines) {
    if (!line.empty()) return false;
  }
  return true;
}

DropLines splitDropLines(std::string_view text) {
  text = text.substr(0, text.find('\x1a'));
  // A file a sysop saved from a Windows editor may begin with a UTF-8 byte order mark.
  if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
  DropLines result;
  while (!text.empty()) {
    size_t end = text.find('\n');
    result.lines.push_back(trimmed(text.substr(0, end)));
    // Text ending in LF leaves the loop above without an extra empty line, while empty lines in
    // the middle are kept so that line numbers stay true.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return result;
}

// Lines past the end read as empty, so last may be larger than the file.
int firstBinaryLine(const DropLines& lines, int last) {
  for (int number = 1; number <= last; ++number) {
    for (unsigned char c : lines.at(number)) {
      if ((c < 0x20 && c != '\t') || c == 0x7f) return number;
    }
  }
  return 0;
}

std::optional<int> parseComPort(std::string_view text) {
  if (text.size() < 4) return std::nullopt;
  for (size_t i = 0; i < 3; ++i) {
    if ((text[i] | 0x20) != "com"[i]) return std::nullopt;
  }
  text.remove_prefix(3);
  if (text.ends_with(':')) text.remove_suffix(1);
  // At most three digits can't overflow an int, so the result of from_chars needs no check.
  if (text.size() > 3 || !allDigits(text)) return std::nullopt;
  int port = 0;
  std::from_chars(text.data(), text.data() + text.size(), port);
  return port;
}

std::optional<long long> parseNumber(std::string_view text, long long min, long long max) {
  // from_chars accepts a minus sign but not a plus.
  if (text.starts_with('+')) text.remove_prefix(1);
  long long value = 0;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The parse must reach the end of the text, so "12x" fails here, as does a number too large for
  // long long.
  if (failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::optional<long long> parseLeadingNumber(std::string_view text, long long max) {
  size_t digits = 0;
  while (digits < text.size() && isDigit(text[digits])) ++digits;
  if (digits == 0) return std::nullopt;
  return parseNumber(text.substr(0, digits), 0, max);
}

DateRead parseCallDate(std::string_view text, CallDate& date) {
  if (text.empty()) return DateRead::Absent;
  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    // The third part takes all the rest, so a further separator, as in "03/05/24/1", fails the
    // digit check below.
    size_t end = i < 2 ? text.find_first_of("/-") : text.size();
    if (end == std::string_view::npos) return DateRead::Broken;
    parts[i] = text.substr(0, end);
    text.remove_prefix(i < 2 ? end + 1 : end);
  }
  if (!allDigits(parts[0]) || !allDigits(parts[1]) || !allDigits(parts[2]) || parts[0].size() > 2 ||
      parts[1].size() > 2 || (parts[2].size() != 2 && parts[2].size() != 4)) {
    return DateRead::Broken;
  }
  int month = static_cast<int>(*parseNumber(parts[0], 0, 99));
  int day = static_cast<int>(*parseNumber(parts[1], 0, 99));
  int year = static_cast<int>(*parseNumber(parts[2], 0, 9999));
  // This must come before the century is added, or "00/00/00" would become the year 2000 and count
  // as Broken.
  if (month == 0 && day == 0 && year == 0) return DateRead::Absent;
  // 79 becomes 2079 and 80 becomes 1980.
  if (parts[2].size() == 2) year += year < 80 ? 2000 : 1900;
  // The month is checked before daysInMonth, which uses it as an array index.
  if (year < 1900 || year > 2155 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(month, year)) {
    return DateRead::Broken;
  }
  date = CallDate{year, month, day};
  return DateRead::Read;
}

std::optional<int> minutesLeftOf(long long written) {
  if (written <= 0) return std::nullopt;
  // 1440 stays as it is, while 5400 is taken as seconds and gives 90.
  if (written > 1440) written /= 60;
  return static_cast<int>(std::min<long long>(written, std::numeric_limits<int>::max()));
}

}  // namespace quorvex
