/*
 * Each entry is put together whole in memory, as time, machine and escaped text, and only then
 * written out. The connect and disconnect entries go through the same path as free text, so an odd
 * byte in an address or ending cannot start a second line.
 */
#include "node/call_log.h"

#include <ctime>

namespace quorvex {

namespace {

/// Now in UTC as each log line begins: "YYYY-MM-DDTHH:MM:SSZ".
std::string utcTimestampNow() {
  time_t now = time(nullptr);
  tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace

std::string oneLogLine(std::string_view text) {
  // Libraries end their messages with a line break of their own.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  std::string line;
  line.reserve(text.size());
  // Unsigned, because as a negative char a byte from 0x80 up would pass for a control byte below.
  for (unsigned char c : text) {
    switch (c) {
      case '\n':
        line += "\\n";
        break;
      case '\r':
        line += "\\r";
        break;
      case '\t':
        line += "\\t";
        break;
      // Doubled, so that a backslash and an n in the text stay distinct from an escaped line
      // break.
      case '\\':
        line += "\\\\";
        break;
      default:
        // ESC, 0x1b, has the halves 1 and 0xb and comes out as \x1b. Bytes from 0x80 up go through
        // unchanged, which keeps UTF-8 text whole.
        if (c < 0x20 || c == 0x7f) {
          static constexpr char kHex[] = "0123456789abcdef";
          line += "\\x";
          line += kHex[c >> 4];
          line += kHex[c & 0xf];
        } else {
          line += static_cast<char>(c);
        }
    }
  }
  return line;
}

void CallLog::line(const std::string& text) {
  std::string whole = utcTimestampNow() + " " + machine + " " + oneLogLine(text) + "\n";
  std::fwrite(whole.data(), 1, whole.size(), file);
  std::fflush(file);
}

void CallLog::connected(const std::string& address, int node) {
  line("connect " + address + " node " + std::to_string(node));
}

void CallLog::disconnected(const std::string& address, int node, long seconds, const char* how) {
  line("disconnect " + address + " node " + std::to_string(node) + " " + std::to_string(seconds) +
       "s " + how);
}

}  // namespace quorvex
