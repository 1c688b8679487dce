// How the escape sequences a caller's terminal sends are read: a control sequence (ESC [,
// parameter bytes, intermediate bytes, one final byte), SS3 (ESC O and one byte: F1-F4, the
// keypad), or ESC and any other one byte (Alt and a key). Keys, the check whether a sequence
// may still be arriving and the answer to the colour question all read them here.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvex {

inline constexpr char kEscape = '\x1b';

/// Where a byte after a control sequence's ESC [ stands in it.
enum class CsiByte {
  Parameter,     // 0x30-0x3F: digits, ';' and the like
  Intermediate,  // 0x20-0x2F
  Final,         // 0x40-0x7E: ends the sequence
  Other,         // cannot be part of one
};

/// What a byte after ESC [ is.
CsiByte csiByte(unsigned char c);

enum class SequenceEnd {
  Complete,    // the sequence ended
  Unfinished,  // the bytes ran out inside it: a later read may finish it
  Broken,      // a byte that cannot continue it came first; the sequence is what came before
};

struct EscapeSequence {
  size_t length = 1;  // the bytes it takes, from the ESC
  SequenceEnd end = SequenceEnd::Unfinished;
  char introducer = 0;             // '[' for a control sequence, 'O' for SS3; 0 for ESC alone
  std::string_view parameters;     // a control sequence's parameter bytes
  std::string_view intermediates;  // a control sequence's intermediate bytes
  char final = 0;                  // the last byte of a complete CSI or SS3 sequence
};

/// Reads the escape sequence at the start of bytes, which begin with ESC. A sequence is
/// read whole however long it is; its taker bounds it.
EscapeSequence readEscapeSequence(std::string_view bytes);

/// True for a terminal's answer to a cursor-position request: ESC [ row ; column R.
bool isPositionReport(const EscapeSequence& sequence);

/// True when sequence, cut short by the end of the bytes read, may yet become a
/// cursor-position report.
bool mayBecomePositionReport(const EscapeSequence& sequence);

}  // namespace quorvex
