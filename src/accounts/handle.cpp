#include "accounts/handle.h"

namespace quorvex {

std::optional<std::string> handleProblem(std::string_view text) {
  if (text.empty()) return "A handle needs at least one character.";
  if (text.size() > kMaxHandleLength) return "A handle has at most 30 characters.";
  for (char c : text) {
    if (c < ' ' || c > '~') return "A handle is made of printable ASCII characters only.";
  }
  if (text.front() == ' ' || text.back() == ' ') {
    return "A handle cannot begin or end with a blank.";
  }
  return std::nullopt;
}

std::string foldHandle(std::string_view handle) {
  // ASCII only, never the locale's idea of case: every store and machine must fold alike.
  std::string folded(handle);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace quorvex
