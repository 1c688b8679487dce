/*
 * Turns raw text into the escaped words that a LogText holds. boardText() and callerText() share
 * escaped(), the latter with quotes on and a pair put around the result, while relayedText() takes
 * words that were escaped before. The Escaped constructor stores its string untouched, so escaping
 * has to happen before it is called.
 */
#include "log/log_text.h"

namespace quorvex {
namespace {

/// text without the line break (and blanks) a library ends its messages with.
std::string_view withoutTrailingBreak(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

std::string LogText::escaped(std::string_view text, bool quotes) {
  std::string out;
  out.reserve(text.size());
  // Unsigned, because bytes from 0x80 up could otherwise be negative and pass for control bytes;
  // as it is, UTF-8 goes through unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += quotes ? "\\\"" : "\"";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          static constexpr char kHex[] = "0123456789abcdef";
          // Two digits, high half first: byte 0x07 becomes \x07.
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string LogText::controlsEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    // A backslash is kept single here, since escaped() would double the ones already in relayed
    // words.
    out += u < 0x20 || u == 0x7f ? escaped(std::string_view(&c, 1), false) : std::string(1, c);
  }
  return out;
}

LogText relayedText(std::string_view words) {
  return LogText(LogText::Escaped{}, LogText::controlsEscaped(words));
}

LogText boardText(std::string_view words) {
  return LogText(LogText::Escaped{}, LogText::escaped(withoutTrailingBreak(words), false));
}

LogText callerText(std::string_view text) {
  return LogText(LogText::Escaped{}, "\"" + LogText::escaped(text, true) + "\"");
}

}  // namespace quorvex
