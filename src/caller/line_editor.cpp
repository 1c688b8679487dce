/*
 * Turns each key into one step and edits the text in place, leaving echo and hanging up to whoever
 * calls feed.
 */
#include "caller/line_editor.h"

#include "host/host_services.h"

namespace quorvex {
namespace {

bool accepts(int mode, unsigned char c) {
  if (mode == kLineDigits) return c >= '0' && c <= '9';
  return (c >= 0x20 && c <= 0x7E) || c >= 0x80;
}

}  // namespace

LineEditor::Step LineEditor::feed(const Key& key) {
  if (key.isSequence()) return Step::Ignored;
  unsigned char c = key.byte();
  if (isHangupKey(key)) return Step::HungUp;
  if (isEnterKey(key)) return Step::Done;
  if (c == 8 || c == 127) {
    if (text.empty()) return Step::Ignored;
    text.pop_back();
    return Step::Erased;
  }
  // A full line still takes Backspace and Enter, since both are handled before this length check.
  if (!accepts(mode, c) || static_cast<int>(text.size()) >= maxLength) return Step::Ignored;
  text += static_cast<char>(c);
  return Step::Accepted;
}

}  // namespace quorvex
