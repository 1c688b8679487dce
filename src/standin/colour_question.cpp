#include "standin/colour_question.h"

namespace quorvex {
namespace {

/// Where a cursor-position report starts in bytes and its length; npos when there is none.
std::pair<size_t, size_t> findPositionReport(const std::string& bytes) {
  for (size_t start = bytes.find("\x1b["); start != std::string::npos;
       start = bytes.find("\x1b[", start + 1)) {
    size_t i = start + 2;
    while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
    if (i < bytes.size() && bytes[i] == 'R') return {start, i + 1 - start};
  }
  return {std::string::npos, 0};
}

}  // namespace

bool askForColour(Line& line, std::string& typedAhead, std::chrono::milliseconds wait) {
  if (!line.write("\x1b[6n")) return false;
  Deadline deadline = Clock::now() + wait;
  std::string heard;
  while (Clock::now() < deadline) {
    if (line.read(heard, deadline) == ReadStatus::Closed) break;
    auto [start, length] = findPositionReport(heard);
    if (start != std::string::npos) {
      heard.erase(start, length);
      typedAhead += heard;
      return true;
    }
  }
  typedAhead += heard;
  return false;
}

}  // namespace quorvex
