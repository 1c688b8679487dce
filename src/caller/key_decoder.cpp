#include "caller/key_decoder.h"

#include "host/host_services.h"

namespace quorvex {
namespace {

constexpr char kEscape = '\x1b';

bool accepts(int mode, unsigned char c) {
  if (mode == kLineDigits) return c >= '0' && c <= '9';
  return (c >= 0x20 && c <= 0x7E) || c >= 0x80;
}

}  // namespace

Key takeKey(std::string_view input) {
  if (input[0] != kEscape || input.size() == 1) return Key{input.substr(0, 1)};
  size_t i = 1;
  char introducer = input[i++];
  if (introducer == '[') {
    // Control sequence: parameters, intermediates, then one final byte.
    while (i < input.size() && input[i] >= 0x30 && input[i] <= 0x3F) ++i;
    while (i < input.size() && input[i] >= 0x20 && input[i] <= 0x2F) ++i;
    if (i < input.size() && input[i] >= 0x40 && input[i] <= 0x7E) ++i;
  } else if (introducer == 'O' && i < input.size()) {
    ++i;  // SS3: one more byte (F1-F4, keypad)
  }
  return Key{input.substr(0, i)};
}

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
  if (!accepts(mode, c) || static_cast<int>(text.size()) >= maxLength) return Step::Ignored;
  text += static_cast<char>(c);
  return Step::Accepted;
}

}  // namespace quorvex
