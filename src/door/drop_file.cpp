#include "door/drop_file.h"

#include <limits>

#include "config/profile_lines.h"
#include "door/drop_file_fields.h"

namespace quorvex {

namespace {

constexpr long long kIntMin = std::numeric_limits<int32_t>::min();
constexpr long long kIntMax = std::numeric_limits<int32_t>::max();

/// Reads one file's lines; every message names the file and the line, never what it holds
/// (DOOR.SYS carries the caller's password).
struct LineReader {
  const DropLines& lines;
  const std::string& name;
  std::string& error;

  /// Sets the message for line and gives false.
  bool fail(int line, const std::string& what) {
    error = name + ":" + std::to_string(line) + ": " + what;
    return false;
  }

  /// A baud rate; a missing line leaves it 0.
  bool baud(int line, int32_t& baud) {
    std::string_view text = lines.at(line);
    if (text.empty()) return true;
    std::optional<long long> value = parseLeadingNumber(text, kIntMax);
    if (!value) return fail(line, "the baud rate is not a number");
    baud = static_cast<int32_t>(*value);
    return true;
  }

  /// Minutes left; a missing line means no limit.
  bool minutesLeft(int line, std::optional<int>& minutes) {
    std::string_view text = lines.at(line);
    if (text.empty()) return true;
    std::optional<long long> value = parseNumber(text, kIntMin, kIntMax);
    if (!value) return fail(line, "the minutes left are not a number");
    minutes = minutesLeftOf(*value);
    return true;
  }

  /// A number that 0 or a missing line leaves unset.
  bool positive(int line, const char* what, std::optional<int>& result) {
    std::string_view text = lines.at(line);
    if (text.empty()) return true;
    std::optional<long long> value = parseNumber(text, 0, kIntMax);
    if (!value) return fail(line, std::string(what) + " is not a number");
    if (*value > 0) result = static_cast<int>(*value);
    return true;
  }

  /// A graphics level where 0 is monochrome and anything above is colour.
  bool colourLevel(int line, const char* what, bool& colour) {
    std::string_view text = lines.at(line);
    if (text.empty()) return true;
    std::optional<long long> value = parseNumber(text, 0, kIntMax);
    if (!value) return fail(line, std::string(what) + " is not a number");
    colour = *value > 0;
    return true;
  }

  /// The COM port, the line that tells DOOR.SYS and DORINFO from other files.
  bool comPort(int line, DropFormat format, CommType& type) {
    std::string_view text = lines.at(line);
    std::string expected = std::string("; not a ") + formatName(format) + " file";
    if (text.empty()) return fail(line, "no COM port" + expected);
    std::optional<int> port = parseComPort(text);
    if (!port) return fail(line, "not a COM port (COM0, COM1 ...)" + expected);
    type = *port == 0 ? CommType::Local : CommType::Serial;
    return true;
  }
};

/// DOOR32.SYS: lines 1 and 2 (comm type, handle) must be there; the rest have defaults.
bool parseDoor32Sys(LineReader& in, DropFile& out) {
  std::string_view type = in.lines.at(1);
  if (type.empty()) return in.fail(1, "no comm type; not a DOOR32.SYS file");
  std::optional<long long> typeNumber = parseNumber(type, kIntMin, kIntMax);
  if (!typeNumber) return in.fail(1, "the comm type is not a number; not a DOOR32.SYS file");
  static const CommType types[] = {CommType::Local, CommType::Serial, CommType::Telnet};
  out.commType = *typeNumber >= 0 && *typeNumber <= 2 ? types[*typeNumber] : CommType::Unknown;

  std::string_view handle = in.lines.at(2);
  if (handle.empty()) return in.fail(2, "no socket handle; not a DOOR32.SYS file");
  std::optional<long long> handleNumber = parseNumber(handle, 0, kIntMax);
  if (!handleNumber) return in.fail(2, "the socket handle is not a descriptor number");
  out.socketHandle = static_cast<int>(*handleNumber);

  out.realName = in.lines.at(6);
  out.alias = in.lines.at(7);
  return in.baud(3, out.baud) && in.minutesLeft(9, out.minutesLeft) &&
         in.colourLevel(10, "the emulation", out.colour) && in.positive(11, "the node", out.node);
}

/// DOOR.SYS, 31 or 52 lines: the COM port on line 1 must be there.
bool parseDoorSys(LineReader& in, DropFile& out) {
  if (!in.comPort(1, DropFormat::DoorSys, out.commType) || !in.baud(2, out.baud) ||
      !in.positive(4, "the node", out.node)) {
    return false;
  }
  out.realName = in.lines.at(10);
  CallDate date;
  switch (parseCallDate(in.lines.at(17), date)) {
    case DateRead::Absent:
      break;
    case DateRead::Read:
      out.lastCalled = date;
      break;
    case DateRead::Broken:
      return in.fail(17, "the date last called is not MM/DD/YY, MM-DD-YY or MM/DD/YYYY");
  }
  if (!in.minutesLeft(19, out.minutesLeft)) return false;
  std::string_view graphics = in.lines.at(20);
  if (equalsFolded(graphics, "GR")) {
    out.colour = true;
  } else if (!graphics.empty() && !equalsFolded(graphics, "NG") && !equalsFolded(graphics, "7E")) {
    return in.fail(20, "the graphics mode is not GR, NG or 7E");
  }
  if (!in.positive(21, "the screen length", out.screenLength)) return false;
  // Lines 43-45 are left alone: boards disagree on what they hold.
  out.alias = in.lines.at(36);
  return true;
}

/// DORINFOn.DEF: the COM port on line 4 must be there.
bool parseDorInfo(LineReader& in, DropFile& out) {
  if (!in.comPort(4, DropFormat::DorInfo, out.commType) || !in.baud(5, out.baud)) return false;
  std::string_view first = in.lines.at(7);
  std::string_view last = in.lines.at(8);
  out.realName = first;
  if (!last.empty()) out.realName.append(" ").append(last);
  return in.colourLevel(10, "the graphics mode", out.colour) && in.minutesLeft(12, out.minutesLeft);
}

/// The last line each format defines; lines after it are ignored.
int lastLineOf(DropFormat format) {
  switch (format) {
    case DropFormat::Door32Sys:
      return 11;
    case DropFormat::DoorSys:
      return 52;
    case DropFormat::DorInfo:
      return 13;
  }
  return 0;
}

}  // namespace

const char* formatName(DropFormat format) {
  switch (format) {
    case DropFormat::Door32Sys:
      return "DOOR32.SYS";
    case DropFormat::DoorSys:
      return "DOOR.SYS";
    case DropFormat::DorInfo:
      return "DORINFOn.DEF";
  }
  return "drop";
}

const std::string& callerHandle(const DropFile& dropFile) {
  return dropFile.alias.empty() ? dropFile.realName : dropFile.alias;
}

bool parseDropFile(DropFormat format, std::string_view text, const std::string& name,
                   DropFile& dropFile, std::string& error) {
  DropLines lines = splitDropLines(text);
  LineReader in{lines, name, error};
  if (lines.blank()) return in.fail(1, std::string("empty; not a ") + formatName(format) + " file");
  if (int line = firstBinaryLine(lines, lastLineOf(format))) {
    return in.fail(line, "binary data; not a drop file");
  }
  DropFile result;
  result.format = format;
  bool read = false;
  switch (format) {
    case DropFormat::Door32Sys:
      read = parseDoor32Sys(in, result);
      break;
    case DropFormat::DoorSys:
      read = parseDoorSys(in, result);
      break;
    case DropFormat::DorInfo:
      read = parseDorInfo(in, result);
      break;
  }
  if (read) dropFile = std::move(result);
  return read;
}

}  // namespace quorvex
