/*
 * Prepares texts and display files for a terminal by building a new string byte by byte, with
 * small builders for colour and cursor sequences. Both converters judge a line end by the last
 * byte already written, not the last one read. The functions share no state, so they can be called
 * in any order.
 */
#include "caller/screen_bytes.h"

#include <cstdio>

#include "caller/key_decoder.h"

namespace quorvex {

std::string screenText(std::string_view text, bool colour) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '\x01':
        if (colour) out += kAnsiError;
        break;
      case '\x03':
        if (colour) out += kAnsiHighlight;
        break;
      case '\x07':
        if (colour) out += kAnsiNormal;
        break;
      case '\f':
        out += kAnsiClear;
        break;
      case '\n':
        // A line end already written as CR LF stays as it is.
        if (out.empty() || out.back() != '\r') out += '\r';
        out += '\n';
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string screenFile(std::string_view content, bool stripEscapes) {
  size_t end = content.find('\x1A');
  if (end != std::string_view::npos) content = content.substr(0, end);
  std::string out;
  out.reserve(content.size() + content.size() / 32);
  while (!content.empty()) {
    if (stripEscapes && content[0] == '\x1b') {
      content.remove_prefix(takeKey(content).bytes.size());
      continue;
    }
    // Looking at out rather than content means an escape sequence stripped between CR and LF does
    // not lead to a second CR.
    if (content[0] == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
    out += content[0];
    content.remove_prefix(1);
  }
  return out;
}

std::string sgrForAttribute(int attribute) {
  static constexpr int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour -> ANSI colour
  // The leading 0 resets what came before, so bold or blink does not carry over: 0x1E gives
  // ESC[0;1;33;44m.
  std::string sgr = "\x1b[0";
  if (attribute & 0x08) sgr += ";1";
  if (attribute & 0x80) sgr += ";5";
  sgr += ";3" + std::to_string(kAnsiOrder[attribute & 7]);
  sgr += ";4" + std::to_string(kAnsiOrder[(attribute >> 4) & 7]);
  return sgr + "m";
}

std::string controlsAsQuestionMarks(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Unsigned, so that bytes from 0x80 up are not taken as negative and replaced.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return out;
}

std::string cursorTo(int column, int row) {
  char sequence[48];
  std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
  return sequence;
}

}  // namespace quorvex
