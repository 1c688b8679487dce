// The caller's escape sequences: whatever follows ESC, a sequence is read within the bytes,
// the same when more bytes follow it, and only a complete ESC [ row ; column R is a position
// report.
#include <string>

#include "caller/escape_sequence.h"
#include "fuzz_targets.h"

namespace quorvex::fuzz {

void fuzzEscapeSequence(const uint8_t* data, size_t size) {
  const std::string bytes =
      std::string(1, kEscape) + std::string(reinterpret_cast<const char*>(data), size);
  const EscapeSequence sequence = readEscapeSequence(bytes);
  check(sequence.length >= 1 && sequence.length <= bytes.size(), "a sequence is within the bytes");
  check(sequence.end != SequenceEnd::Unfinished || sequence.length == bytes.size(),
        "only the end of the bytes leaves a sequence unfinished");
  if (sequence.introducer == '[') {
    for (unsigned char c : sequence.parameters) {
      check(csiByte(c) == CsiByte::Parameter, "parameters are parameter bytes");
    }
    for (unsigned char c : sequence.intermediates) {
      check(csiByte(c) == CsiByte::Intermediate, "intermediates are intermediate bytes");
    }
  }
  if (isPositionReport(sequence)) {
    check(sequence.end == SequenceEnd::Complete && sequence.final == 'R',
          "a position report is a complete ESC [ ... R");
  }
  // What the sequence took reads the same without the bytes after it.
  const EscapeSequence alone =
      readEscapeSequence(std::string_view(bytes).substr(0, sequence.length));
  if (sequence.end == SequenceEnd::Complete) {
    check(alone.end == SequenceEnd::Complete && alone.length == sequence.length &&
              alone.final == sequence.final && alone.parameters == sequence.parameters,
          "a complete sequence does not depend on what follows it");
  }
  // Each shorter cut of a position report may still become one.
  if (isPositionReport(sequence)) {
    for (size_t cut = 1; cut < sequence.length; ++cut) {
      const EscapeSequence part = readEscapeSequence(std::string_view(bytes).substr(0, cut));
      check(part.end == SequenceEnd::Unfinished && mayBecomePositionReport(part),
            "a position report cut short may yet become one");
    }
  }
}

}  // namespace quorvex::fuzz
