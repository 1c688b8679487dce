// The words of a log line, built so that text a caller chose (a handle, a terminal type, a
// file name) can only go in quoted, by one rule, and nothing makes a line of two.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quorvex {

/// Words of a log line, escaped as they are built and written as they are. A string literal
/// is the board's own words; any other text goes in through boardText() or callerText(), so a
/// std::string does not become a part of a line without saying whose it is.
class LogText {
 public:
  LogText() = default;
  /// The board's own words, a literal of the program.
  template <size_t N>
  LogText(const char (&words)[N])  // implicit: a literal is the board's own by construction
      : LogText(Escaped{}, escaped(std::string_view(words, N - 1), false)) {}

  /// The board's own words that are not a literal: a number, a path of the sysop's, a
  /// library's error. Its own trailing line break is dropped; line breaks, tabs, other
  /// control bytes and backslashes inside it are escaped (\n, \t, \x1b, \\).
  friend LogText boardText(std::string_view words);
  /// Text a caller chose: in double quotes, `"` and `\` escaped as \" and \\, control bytes as
  /// the rest of the line has them. Always quoted, even when empty or plain.
  friend LogText callerText(std::string_view text);
  /// Words another process of the board built as a LogText and handed over as its text()
  /// (a sysop's command, through the control socket): kept as they are, quoting included;
  /// only a control byte in them is escaped, so they stay one line whatever came.
  friend LogText relayedText(std::string_view words);

  LogText& operator+=(const LogText& more) {
    text_ += more.text_;
    return *this;
  }
  friend LogText operator+(LogText first, const LogText& second) { return first += second; }

  /// The words as the log writes them.
  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }

 private:
  struct Escaped {};
  LogText(Escaped, std::string text) : text_(std::move(text)) {}
  /// text with control bytes and backslashes escaped (and double quotes, inside quotes).
  static std::string escaped(std::string_view text, bool quotes);
  /// text with its control bytes escaped, nothing else.
  static std::string controlsEscaped(std::string_view text);

  std::string text_;  // already escaped: no control byte, no line break
};

LogText boardText(std::string_view words);
LogText callerText(std::string_view text);
LogText relayedText(std::string_view words);
/// A number in a log line.
inline LogText boardText(long long number) {
  return boardText(std::string_view(std::to_string(number)));
}

/// Where one caller's lines go: the form that knows the caller's node and address writes them
/// before these words (see CallLog::callerLine).
using CallerLog = std::function<void(const LogText&)>;

}  // namespace quorvex
