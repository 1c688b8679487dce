/*
 * Splits one key off the input, as a view into the same bytes.
 */
#include "caller/key_decoder.h"

#include "caller/escape_sequence.h"

namespace quorvex {

Key takeKey(std::string_view input) {
  if (input[0] != kEscape) return Key{input.substr(0, 1)};
  return Key{input.substr(0, readEscapeSequence(input).length)};
}

}  // namespace quorvex
