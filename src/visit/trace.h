// The trace: one line per host service call the module makes, in call order.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quorvex {

/// bytes in double quotes: backslash and quote escaped, bytes outside 0x20-0x7E as \xNN.
std::string quoteTrace(std::string_view bytes);

struct Trace {
  /// Appends one line; does nothing when no trace file is open. A line that cannot be
  /// written marks the trace failed; the visit goes on.
  void line(std::string_view text);
  /// Closes the file; false when the trace is incomplete (a write or the close failed).
  bool close();

  FILE* file = nullptr;
  bool failed = false;
};

}  // namespace quorvex
