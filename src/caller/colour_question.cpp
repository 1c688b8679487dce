#include "caller/colour_question.h"

#include "caller/escape_sequence.h"
#include "line/type_ahead.h"

namespace quorvex {
namespace {

/// Longer than any cursor-position report a terminal sends (ESC [ row ; column R).
constexpr size_t kLongestReport = 24;

/// Where a cursor-position report starts in bytes and its length; npos when there is none.
std::pair<size_t, size_t> findPositionReport(std::string_view bytes) {
  for (size_t start = bytes.find(kEscape); start != std::string_view::npos;
       start = bytes.find(kEscape, start + 1)) {
    EscapeSequence sequence = readEscapeSequence(bytes.substr(start));
    if (isPositionReport(sequence)) return {start, sequence.length};
  }
  return {std::string_view::npos, 0};
}

/// Where a report that the next read could finish may begin at the end of bytes: the last
/// ESC when what follows it may still become a report; bytes.size() when there is none.
size_t reportStartNearEnd(std::string_view bytes) {
  size_t esc = bytes.rfind(kEscape);
  if (esc == std::string_view::npos || bytes.size() - esc > kLongestReport) return bytes.size();
  return mayBecomePositionReport(readEscapeSequence(bytes.substr(esc))) ? esc : bytes.size();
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
    if (start != std::string_view::npos) {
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
