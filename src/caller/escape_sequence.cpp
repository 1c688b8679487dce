/*
 * Splits the bytes from an ESC on into one sequence, keeping nothing between calls: one cut short
 * comes back Unfinished, to be read again from its ESC when more has arrived. The two report tests
 * look only at that result. Its views point into the bytes passed in, which must outlive it.
 */
#include "caller/escape_sequence.h"

#include <algorithm>

namespace quorvex {
namespace {

bool isReportParameter(char c) {
  return (c >= '0' && c <= '9') || c == ';';
}

/// Reads ESC [ and what follows it in bytes.
EscapeSequence readControlSequence(std::string_view bytes) {
  EscapeSequence sequence;
  sequence.introducer = '[';
  size_t i = 2;
  size_t start = i;
  while (i < bytes.size() && csiByte(bytes[i]) == CsiByte::Parameter) ++i;
  sequence.parameters = bytes.substr(start, i - start);
  start = i;
  while (i < bytes.size() && csiByte(bytes[i]) == CsiByte::Intermediate) ++i;
  sequence.intermediates = bytes.substr(start, i - start);
  if (i == bytes.size()) {
    sequence.end = SequenceEnd::Unfinished;
  } else if (csiByte(bytes[i]) == CsiByte::Final) {
    // ESC [ 12;40R ends here with parameters "12;40", final R and length 8.
    sequence.final = bytes[i++];
    sequence.end = SequenceEnd::Complete;
  } else {
    // The offending byte is not counted: ESC [ 1 ESC gives length 3, so the second ESC can start a
    // sequence of its own.
    sequence.end = SequenceEnd::Broken;
  }
  sequence.length = i;
  return sequence;
}

}  // namespace

CsiByte csiByte(unsigned char c) {
  if (c >= 0x30 && c <= 0x3F) return CsiByte::Parameter;
  if (c >= 0x20 && c <= 0x2F) return CsiByte::Intermediate;
  if (c >= 0x40 && c <= 0x7E) return CsiByte::Final;
  return CsiByte::Other;
}

EscapeSequence readEscapeSequence(std::string_view bytes) {
  EscapeSequence sequence;
  if (bytes.size() < 2) return sequence;  // ESC alone, so far
  if (bytes[1] == '[') return readControlSequence(bytes);
  sequence.introducer = bytes[1];
  if (bytes[1] != 'O') {
    sequence.length = 2;
    sequence.end = SequenceEnd::Complete;
  } else if (bytes.size() == 2) {
    // ESC O still lacks its key byte, so end keeps its default, Unfinished.
    sequence.length = 2;
  } else {
    sequence.length = 3;
    sequence.final = bytes[2];
    sequence.end = SequenceEnd::Complete;
  }
  return sequence;
}

// The numbers are not counted, so ESC [ R passes too.
bool isPositionReport(const EscapeSequence& sequence) {
  return sequence.end == SequenceEnd::Complete && sequence.introducer == '[' &&
         sequence.final == 'R' && sequence.intermediates.empty() &&
         std::all_of(sequence.parameters.begin(), sequence.parameters.end(), isReportParameter);
}

bool mayBecomePositionReport(const EscapeSequence& sequence) {
  if (sequence.end != SequenceEnd::Unfinished) return false;
  // ESC alone may still turn into anything.
  if (sequence.introducer == 0) return true;
  // ESC [ 12; may go on to a report; ESC [ ? cannot, although ? is a parameter byte.
  return sequence.introducer == '[' && sequence.intermediates.empty() &&
         std::all_of(sequence.parameters.begin(), sequence.parameters.end(), isReportParameter);
}

}  // namespace quorvex
