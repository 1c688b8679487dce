// The trace: one line per host service call the module makes, in call order.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quorvex {

/// bytes in double quotes: backslash and quote escaped, bytes outside 0x20-0x7E as \xNN.
std::string quoteTrace(std::string_view bytes);

struct Trace {
  /// Appends one line; does nothing when no trace file is open.
  void line(std::string_view text);

  FILE* file = nullptr;
};

}  // namespace quorvex
