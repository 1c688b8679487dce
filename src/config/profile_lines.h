// How a profile's text splits into lines, section headers and key lines. The profile reader
// and the profile check both read profiles through these, so they can never disagree.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvex {

/// Walks a profile's lines. A byte 26 ends the text, as in DOS text files; a line keeps
/// whatever length it has.
struct ProfileCursor {
  explicit ProfileCursor(std::string_view text);

  /// Reads the next line without its line end; false at the end of the text.
  bool next(std::string_view& line);

  std::string_view text;
  size_t position = 0;  // start of the next line, for going back over one
};

/// The white space of profile lines: space, tab, LF, CR, vertical tab, form feed.
bool isProfileSpace(char c);

/// True for a line the key search stops at: '[' in the first column and a ']' after it.
bool isSectionHeader(std::string_view line);

/// True when line begins with "[name]", letter case ignored.
bool headerNames(std::string_view line, std::string_view name);

/// When line is a key line for key, sets value (trailing white space removed) and returns
/// true. A line holding a longer key that merely begins with key does not match.
bool matchKeyLine(std::string_view line, std::string_view key, std::string_view& value);

/// Compares two texts without regard to ASCII letter case.
bool equalsFolded(std::string_view a, std::string_view b);

}  // namespace quorvex
