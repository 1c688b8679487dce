// How the caller's keystrokes are read: the same in every form of the host.
#pragma once

#include <string_view>

namespace quorvex {

/// One keypress: a single byte, or a whole escape sequence (arrow keys, function keys).
struct Key {
  std::string_view bytes;
  bool isSequence() const { return bytes.size() > 1; }
  unsigned char byte() const { return static_cast<unsigned char>(bytes[0]); }
};

/// Takes the first key off input (which must not be empty). An escape sequence cut short
/// by the end of input is taken whole.
Key takeKey(std::string_view input);

/// True for the keys that end the visit like a hangup: Ctrl-C and Ctrl-D.
inline bool isHangupKey(const Key& key) {
  return !key.isSequence() && (key.byte() == 3 || key.byte() == 4);
}

/// True for Enter: CR or LF.
inline bool isEnterKey(const Key& key) {
  return !key.isSequence() && (key.byte() == '\r' || key.byte() == '\n');
}

}  // namespace quorvex
