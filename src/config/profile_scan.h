// Every line of a profile as the profile reader sees it, with its line number: the ground the
// profile check stands on. Built on the reader's own line splitting and key matching.
#pragma once

#include <string_view>
#include <vector>

namespace quorvex {

/// What one profile line is to the reader.
enum class ProfileLineKind {
  Header,          // '[' in the first column and a ']' after it: starts a section
  IndentedHeader,  // a header behind white space: the reader passes over it
  BrokenHeader,    // '[' with no ']' after it: no header at all
  Key,             // a key, then '=' and a value, or nothing
  Other,           // blank, or anything else the reader skips
};

struct ProfileLine {
  int number = 0;  // counted from 1
  ProfileLineKind kind = ProfileLineKind::Other;
  std::string_view text;
  std::string_view name;   // a header's section name, or a key line's key
  std::string_view value;  // a key line's value
  int header = -1;         // index of the Header line this line falls under; -1 before any
};

/// Splits a profile's text into its lines and classifies each; the views point into text.
std::vector<ProfileLine> scanProfile(std::string_view text);

}  // namespace quorvex
