/*
 * Matches a typed byte to a key with both sides upper-cased, returning the listed spelling.
 */
#include "caller/caller.h"

#include <cctype>

namespace quorvex {

char keyInSet(std::string_view keys, unsigned char c) {
  for (char key : keys) {
    if (std::toupper(static_cast<unsigned char>(key)) == std::toupper(c)) return key;
  }
  return 0;
}

}  // namespace quorvex
