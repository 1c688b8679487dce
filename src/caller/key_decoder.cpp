#include "caller/key_decoder.h"

namespace quorvex {
namespace {

constexpr char kEscape = '\x1b';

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

}  // namespace quorvex
