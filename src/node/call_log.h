// The listener's log: one line per connect and per disconnect, for the sysop and for tools.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quorvex {

/// text as one line of the log: trailing line breaks dropped, and line breaks, tabs, other
/// control bytes and backslashes inside it escaped (\n, \t, \x1b, \\), whoever wrote it.
std::string oneLogLine(std::string_view text);

struct CallLog {
  /// Writes one whole line (time and machine first) and flushes it, so nodes appending to the same
  /// file never interleave within a line.
  void line(const std::string& text);
  /// A caller connected: "connect ADDR node N".
  void connected(const std::string& address, int node);
  /// A caller went: "disconnect ADDR node N SECONDSs HOW".
  void disconnected(const std::string& address, int node, long seconds, const char* how);

  FILE* file = stderr;
  std::string machine = "localhost";  // logs of several machines merge by this name
};

}  // namespace quorvex
