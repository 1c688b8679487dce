// The lines of a drop file and the kinds of value its lines hold, read tolerantly: boards
// differ in line ends, blanks and letter case, and some write the end-of-file byte of DOS.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "door/drop_file.h"

namespace quorvex {

/// A drop file's lines without line ends or the blanks around them.
struct DropLines {
  std::vector<std::string_view> lines;

  /// Line number (from 1); empty when the file is shorter.
  std::string_view at(int number) const;
  /// True when no line holds anything.
  bool blank() const;
};

/// Splits text at LF; a CR before it, blanks around each line, a leading UTF-8 byte order
/// mark and everything from a DOS end-of-file byte (0x1A) on are dropped.
DropLines splitDropLines(std::string_view text);

/// The first of lines 1 to last that holds a control byte (binary data), or 0 if none does.
int firstBinaryLine(const DropLines& lines, int last);

/// The port number of "COM1", "com1:" or "COM0" (0: local), if the text is one.
std::optional<int> parseComPort(std::string_view text);

/// A whole decimal number, optionally signed, within [min, max].
std::optional<long long> parseNumber(std::string_view text, long long min, long long max);

/// The number a text starts with, up to max; what follows a non-digit is ignored, so
/// "2400 BAUD,N,8,1" gives 2400.
std::optional<long long> parseLeadingNumber(std::string_view text, long long max);

enum class DateRead { Absent, Read, Broken };

/// MM/DD/YY, MM-DD-YY or either with a four-digit year; a two-digit year below 80 is 20xx.
/// Empty or all zeros (a caller who never called) is Absent; years outside 1900-2155 are Broken.
DateRead parseCallDate(std::string_view text, CallDate& date);

/// Minutes left as a board wrote them: 0 or less means no limit, and a value above a day's
/// 1440 minutes can only be seconds written by mistake.
std::optional<int> minutesLeftOf(long long written);

}  // namespace quorvex
