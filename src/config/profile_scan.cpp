/*
 * Turns a profile's text into a list of classified lines. The cursor hands over one line at a
 * time, the reader's own header and key tests settle what it is, and the index of the latest
 * header is carried forward to the lines below it.
 */
#include "config/profile_scan.h"

#include "config/profile_lines.h"

namespace quorvex {
namespace {

/// The name between '[' and the first ']' after it; the line starts at the '['.
std::string_view bracketed(std::string_view fromBracket) {
  // The caller has already found a ']', so close is never npos: "[Main]" gives close 5 and the
  // four characters from 1.
  size_t close = fromBracket.find(']', 1);
  return fromBracket.substr(1, close - 1);
}

void classify(ProfileLine& line) {
  std::string_view text = line.text;
  size_t start = 0;
  while (start < text.size() && isProfileSpace(text[start])) ++start;
  if (start == text.size()) return;
  std::string_view rest = text.substr(start);
  if (rest[0] == '[') {
    if (rest.find(']', 1) == std::string_view::npos) {
      line.kind = ProfileLineKind::BrokenHeader;
      return;
    }
    // The reader's own test decides what ends a section, so the two cannot differ.
    line.kind = isSectionHeader(text) ? ProfileLineKind::Header : ProfileLineKind::IndentedHeader;
    line.name = bracketed(rest);
    return;
  }
  size_t end = 0;
  while (end < rest.size() && rest[end] != '=' && !isProfileSpace(rest[end])) ++end;
  std::string_view key = rest.substr(0, end);
  std::string_view value;
  // A line that starts with '=' has no key and stays Other.
  if (key.empty() || !matchKeyLine(text, key, value)) return;
  line.kind = ProfileLineKind::Key;
  line.name = key;
  line.value = value;
}

}  // namespace

std::vector<ProfileLine> scanProfile(std::string_view text) {
  std::vector<ProfileLine> lines;
  ProfileCursor cursor(text);
  int header = -1;
  std::string_view content;
  while (cursor.next(content)) {
    ProfileLine line;
    line.number = static_cast<int>(lines.size()) + 1;
    line.text = content;
    classify(line);
    // The size before push_back is the index this line will get, so a header falls under itself.
    if (line.kind == ProfileLineKind::Header) header = static_cast<int>(lines.size());
    line.header = header;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace quorvex
