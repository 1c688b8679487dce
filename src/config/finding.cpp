/*
 * Cuts a value to length first and escapes it afterwards, so the limit counts source bytes.
 */
#include "config/finding.h"

#include <cstdio>

namespace quorvex {

std::string escapedAndCut(std::string_view text) {
  std::string shown;
  const bool cut = text.size() > kShownValueLength;
  if (cut) text = text.substr(0, kShownValueLength);
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E) {
      shown += c;
    } else {
      char escape[8];
      // An escaped byte takes four characters: 160 of them show as 640.
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    }
  }
  if (cut) shown += "...";
  return shown;
}

}  // namespace quorvex
