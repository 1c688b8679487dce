#include "caller/pager.h"

#include <algorithm>

#include "caller/key_decoder.h"

namespace quorvex {

size_t screenfulEnd(std::string_view text, int rows, int columns) {
  if (rows < 1 || columns < 1) return text.size();
  constexpr int kTabWidth = 8;
  int row = 0;
  int column = 0;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0x1B) {
      i += takeKey(text.substr(i)).bytes.size();  // takes no room on the screen
      continue;
    }
    if (c == '\n') {
      column = 0;
      if (++row == rows) return i + 1;
    } else if (c == '\r') {
      column = 0;
    } else if (c == '\b') {
      if (column > 0) --column;
    } else if (c == '\t') {
      // Terminals stop a tab at the last column rather than wrapping.
      column = std::min((column / kTabWidth + 1) * kTabWidth, columns - 1);
    } else if (c != '\a') {
      // A full row wraps only when one more character comes.
      if (column == columns) {
        column = 0;
        if (++row == rows) return i;
      }
      ++column;
    }
    ++i;
  }
  return text.size();
}

}  // namespace quorvex
