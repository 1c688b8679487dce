/*
 * Matches file names against DOS wildcard patterns by splitting both at the dot and comparing base
 * and extension separately. A name without a dot has an empty extension, so "*.*" matches README
 * while "*" does not match README.TXT.
 */
#include <cctype>

#include "host/file_system.h"

namespace quorvex {
namespace {

char fold(char c) {
  // tolower is undefined for negative values, which a plain char above 0x7F may have.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

/// Wildcard match of one part (name or extension), iterative so no input can blow the stack.
bool partMatches(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0;
  size_t starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // Remembers the star and where its run starts, at first matching nothing.
      starP = p++;
      starT = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(text[t]))) {
      ++p;
      ++t;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the latest star takes one more character and matching resumes after it:
      // "*ab" against "aab" fails at the second "a", then succeeds with the star holding the
      // first.
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

/// Splits at the one dot of an 8.3 name; false when the name has more than one dot.
bool splitName(std::string_view name, std::string_view& base, std::string_view& extension) {
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) {
    base = name;
    extension = {};
    return true;
  }
  if (name.find('.', dot + 1) != std::string_view::npos) return false;
  base = name.substr(0, dot);
  extension = name.substr(dot + 1);
  return true;
}

}  // namespace

std::pair<std::string_view, std::string_view> splitDirectory(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  if (cut == std::string_view::npos) return {std::string_view(), path};
  return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

bool dosNameMatches(std::string_view pattern, std::string_view name) {
  std::string_view patternBase, patternExtension, nameBase, nameExtension;
  if (!splitName(pattern, patternBase, patternExtension)) return false;
  if (!splitName(name, nameBase, nameExtension)) return false;
  if (nameExtension.size() > 3) return false;
  return partMatches(patternBase, nameBase) && partMatches(patternExtension, nameExtension);
}

}  // namespace quorvex
