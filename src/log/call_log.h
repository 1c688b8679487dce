// The board's log: one line per event, for the sysop and for tools. Every line begins with
// its time and machine; a line about a caller has the caller's node and address next, in
// fixed places before any text the caller chose.
#pragma once

#include <cstdio>
#include <string>

#include "log/log_text.h"

namespace quorvex {

/// Whose line it is: the caller's node (0: none yet, or turned away) and address.
struct CallerPlace {
  int node = 0;
  std::string address;
};

struct CallLog {
  /// Writes one whole line of the board's own (time and machine first) and flushes it, so
  /// nodes appending to the same file never interleave within a line.
  void line(const LogText& words);
  /// A line about the caller at place: "node N ADDR WORDS".
  void callerLine(const CallerPlace& place, const LogText& words);
  /// Where the lines about the caller at place go (this log must outlive it).
  CallerLog placed(CallerPlace place);
  /// A caller connected: "connect ADDR node N".
  void connected(const std::string& address, int node);
  /// A caller went: "disconnect ADDR node N SECONDSs HOW".
  void disconnected(const std::string& address, int node, long seconds, const char* how);

  FILE* file = stderr;
  std::string machine = "localhost";  // logs of several machines merge by this name
};

/// The place's address as one word of the line: an address as given, anything else (a blank,
/// a control byte) never splitting it.
std::string placeAddress(const std::string& address);

/// Opens the --log file to append to; a file it creates is readable by its owner and group
/// only (callers' addresses and handles are in it); a file that is there keeps its mode.
/// Null, with errno, when it cannot.
FILE* openLogFile(const std::string& path);

}  // namespace quorvex
