#include "visit/display_text_check.h"

namespace quorvex {
namespace {

/// The length of the well-formed UTF-8 character of two to four bytes at text[at]; 0 when
/// none starts there.
size_t utf8CharacterAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = at + 1; i < at + length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  // Overlong three- and four-byte forms and surrogates are no UTF-8 an editor writes.
  if (lead == 0xE0 && byte(at + 1) < 0xA0) return 0;
  if (lead == 0xED && byte(at + 1) >= 0xA0) return 0;
  if (lead == 0xF0 && byte(at + 1) < 0x90) return 0;
  if (lead == 0xF4 && byte(at + 1) >= 0x90) return 0;
  return length;
}

/// True when line has a multi-byte UTF-8 character and every byte above 0x7F belongs to one:
/// code page 437 art rarely forms such a line by chance.
bool readsAsUtf8(std::string_view line) {
  bool multiByte = false;
  for (size_t at = 0; at < line.size();) {
    if (static_cast<unsigned char>(line[at]) < 0x80) {
      ++at;
      continue;
    }
    size_t length = utf8CharacterAt(line, at);
    if (length == 0) return false;
    multiByte = true;
    at += length;
  }
  return multiByte;
}

}  // namespace

int firstUtf8Line(std::string_view text) {
  int number = 1;
  for (size_t start = 0; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (readsAsUtf8(text.substr(start, end - start))) return number;
    start = end + 1;
  }
  return 0;
}

std::vector<Finding> utf8TextFindings(FileSystem& files, const std::string& displayDirectory) {
  std::vector<Finding> findings;
  for (const char* pattern : {"*.ANS", "*.ASC"}) {
    for (const FoundFile& found : files.search(displayDirectory + pattern)) {
      const std::string path = displayDirectory + found.name;
      std::optional<std::string> content = files.readFile(path);
      if (!content) continue;  // an unreadable file is reported on its own
      if (int line = firstUtf8Line(*content); line != 0) {
        findings.push_back(
            {FindingKind::Utf8Text, escapedAndCut(path) + ":" + std::to_string(line),
             "UTF-8 text in a display file, which the board sends as code page 437: callers "
             "see stray characters there (iconv -f UTF-8 -t CP437 converts it)"});
      }
    }
  }
  return findings;
}

}  // namespace quorvex
