/*
 * Writes the trace as flushed lines of printable text; the first failure is remembered, stops
 * further writing and is reported by close.
 */
#include "visit/trace.h"

namespace quorvex {

std::string quoteTrace(std::string_view bytes) {
  std::string quoted = "\"";
  for (char c : bytes) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      quoted += '\\';
      quoted += c;
    } else if (u < 0x20 || u > 0x7E) {
      // Room for a backslash, x, two hex digits and the terminating zero: a tab becomes \x09.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", u);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

void Trace::line(std::string_view text) {
  if (file == nullptr || failed) return;
  // Flushing each line keeps it even if the process later crashes.
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
      std::fputc('\n', file) == EOF || std::fflush(file) != 0) {
    failed = true;
  }
}

bool Trace::close() {
  if (file == nullptr) return !failed;
  if (std::fclose(file) != 0) failed = true;
  file = nullptr;
  return !failed;
}

}  // namespace quorvex
