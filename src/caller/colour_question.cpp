#include "caller/colour_question.h"

#include "line/type_ahead.h"

namespace quorvex {
namespace {

/// Longer than any cursor-position report a terminal sends (ESC [ row ; column R).
constexpr size_t kLongestReport = 24;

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

/// Where a report that the next read could finish may begin at the end of bytes: the last
/// ESC when only what a report holds follows it; bytes.size() when there is none.
size_t reportStartNearEnd(const std::string& bytes) {
  size_t esc = bytes.rfind('\x1b');
  if (esc == std::string::npos || bytes.size() - esc > kLongestReport) return bytes.size();
  for (size_t i = esc + 1; i < bytes.size(); ++i) {
    char c = bytes[i];
    bool fits = i == esc + 1 ? c == '[' : (c >= '0' && c <= '9') || c == ';';
    if (!fits) return bytes.size();
  }
  return esc;
}

}  // namespace

bool askForColour(Line& line, std::string& typedAhead, std::chrono::milliseconds wait) {
  if (!line.write("\x1b[6n")) return false;
  Deadline deadline = Clock::now() + wait;
  // Each read is looked at once: the keys before it are already kept (within the
  // type-ahead bound), and only a report's beginning cut off by the read's end is carried.
  std::string carried;
  while (Clock::now() < deadline) {
    std::string heard = carried;
    ReadStatus status = line.read(heard, deadline);
    auto [start, length] = findPositionReport(heard);
    if (start != std::string::npos) {
      heard.erase(start, length);
      keepTypedAhead(typedAhead, heard);
      return true;
    }
    size_t tail = reportStartNearEnd(heard);
    carried = heard.substr(tail);
    heard.resize(tail);
    keepTypedAhead(typedAhead, heard);
    if (status == ReadStatus::Closed) break;
  }
  keepTypedAhead(typedAhead, carried);
  return false;
}

}  // namespace quorvex
