// The character set the caller's terminal reads: what the board sends display files and texts in.
#pragma once

namespace quorvex {

/// Auto: decide from what the line learns about the terminal (its terminal type).
enum class Charset { Auto, Cp437, Utf8 };

/// given, or found when given leaves it to the terminal (Auto).
inline Charset chosenCharset(Charset given, Charset found) {
  return given == Charset::Auto ? found : given;
}

}  // namespace quorvex
