// How one line of the caller's keys becomes text: the mode says which keys are typed,
// Backspace erases, Enter ends it.
#pragma once

#include <string>

#include "caller/key_decoder.h"

namespace quorvex {

/// Builds the text of one readLine from keys.
struct LineEditor {
  enum class Step { Accepted, Erased, Ignored, Done, HungUp };

  LineEditor(int maxLength, int mode) : maxLength(maxLength), mode(mode) {}

  /// Takes one key: typed when the mode accepts it and there is room, Backspace erases.
  Step feed(const Key& key);

  int maxLength;
  int mode;
  std::string text;
};

}  // namespace quorvex
