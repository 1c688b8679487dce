/*
 * Cuts profile text into lines and decides which of them are headers or key lines. ProfileCursor
 * hands out views into the text it was given, and matchKeyLine returns values the same way, so the
 * text must outlive the cursor, its lines and those values.
 */
#include "config/profile_lines.h"

#include <cctype>

namespace quorvex {

ProfileCursor::ProfileCursor(std::string_view content) : text(content) {
  size_t end = text.find('\x1A');
  if (end != std::string_view::npos) text = text.substr(0, end);
}

bool ProfileCursor::next(std::string_view& line) {
  if (position >= text.size()) return false;
  size_t end = text.find('\n', position);
  if (end == std::string_view::npos) end = text.size();
  line = text.substr(position, end - position);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Steps over the line feed or stops at the end: "a\r\nb" gives "a" with position 3, then "b"
  // with position 4. A line feed at the very end adds no empty line.
  position = end < text.size() ? end + 1 : end;
  return true;
}

bool isProfileSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool equalsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool isSectionHeader(std::string_view line) {
  return !line.empty() && line[0] == '[' && line.find(']', 1) != std::string_view::npos;
}

bool headerNames(std::string_view line, std::string_view name) {
  // For "General" length is 9, so the closing bracket must be at index 8; what follows it is
  // ignored.
  size_t length = name.size() + 2;
  if (line.size() < length || line[0] != '[' || line[length - 1] != ']') return false;
  return equalsFolded(line.substr(1, name.size()), name);
}

bool matchKeyLine(std::string_view line, std::string_view key, std::string_view& value) {
  size_t i = 0;
  while (i < line.size() && isProfileSpace(line[i])) ++i;
  if (line.size() - i < key.size() || !equalsFolded(line.substr(i, key.size()), key)) return false;
  i += key.size();
  while (i < line.size() && isProfileSpace(line[i])) ++i;
  // A bare key without '=' counts as given, with an empty value.
  if (i == line.size()) {
    value = {};
    return true;
  }
  if (line[i] != '=') return false;
  ++i;
  while (i < line.size() && isProfileSpace(line[i])) ++i;
  size_t end = line.size();
  while (end > i && isProfileSpace(line[end - 1])) --end;
  value = line.substr(i, end - i);
  return true;
}

}  // namespace quorvex
