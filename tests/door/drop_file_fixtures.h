// Drop files as boards write them, made up for the tests: every line has a plausible value,
// and the caller's password sits on DOOR.SYS line 14 as it does on a board.
#pragma once

#include <string>
#include <vector>

namespace quorvex::testing {

using Lines = std::vector<std::string>;

/// A password no message or field may ever show.
inline const std::string kPassword = "PW-zebra-7731";

inline Lines door32Sys() {
  return {"2",  "7", "115200", "Harbour BBS 1.0", "17", "Ada Quill", "Quillpen", "100",
          "45", "1", "3"};
}

/// The 52-line DOOR.SYS; its first 31 lines are the short form.
inline Lines doorSys() {
  return {"COM1:",
          "38400",
          "8",
          "3",
          "38400",
          "Y",
          "Y",
          "Y",
          "Y",
          "Ada Quill",
          "Harbour Town, ST",
          "555-0100",
          "555-0101",
          kPassword,
          "100",
          "42",
          "03/14/24",
          "3600",
          "60",
          "GR",
          "24",
          "N",
          "ABCDEFG",
          "1",
          "12/31/99",
          "17",
          "X",
          "5",
          "9",
          "0",
          "9999",
          "01/01/80",
          "C:\\BBS\\",
          "C:\\GEN\\",
          "Sam Sysop",
          "Quillpen",
          "00:05",
          "Y",
          "N",
          "Y",
          "7",
          "60",
          "03/01/24",
          "12:30",
          "11:45",
          "32767",
          "3",
          "512",
          "2048",
          "no comment",
          "0",
          "10"};
}

inline Lines dorInfo() {
  return {"HARBOUR BBS",
          "SAM",
          "SYSOP",
          "COM1",
          "2400 BAUD,N,8,1",
          "0",
          "ADA",
          "QUILL",
          "HARBOUR TOWN, ST",
          "1",
          "100",
          "30",
          "-1"};
}

/// lines with line number set to text (the file grows with empty lines when it is shorter).
inline Lines with(Lines lines, size_t number, const std::string& text) {
  if (lines.size() < number) lines.resize(number);
  lines[number - 1] = text;
  return lines;
}

/// The first count lines.
inline Lines firstLines(Lines lines, size_t count) {
  lines.resize(count);
  return lines;
}

/// The lines as a file, each ended by end.
inline std::string joined(const Lines& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

}  // namespace quorvex::testing
