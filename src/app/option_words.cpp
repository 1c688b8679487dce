/*
 * Splits one command-line argument into name and value, and turns value texts into numbers and
 * lists. Taking a value moves the index forward, which is how parseHostOptions learns where the
 * next option starts.
 */
#include "app/option_words.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace quorvex {

OptionWords::OptionWords(int argc, const char* const* argv, int index)
    : argc(argc), argv(argv), index(index), argument(argv[index]), name(argument) {
  // Splits at the first equals sign, so "--users=a=b" gives the value "a=b". A word without the
  // two dashes stays whole as the name.
  if (size_t equals = argument.find('=');
      argument.starts_with("--") && equals != std::string::npos) {
    name = argument.substr(0, equals);
    value = argument.substr(equals + 1);
    attached = true;
  }
}

bool OptionWords::takeValue() {
  if (attached) return true;
  if (index + 1 >= argc) return false;
  value = argv[++index];
  return true;
}

bool OptionWords::takeTwoWords(std::string& first, std::string& second) {
  if (index + 2 >= argc) return false;
  first = argv[index + 1];
  second = argv[index + 2];
  index += 2;
  return true;
}

bool parseCount(const std::string& text, int low, int high, int& count) {
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  // The empty text needs its own test, since strtoll stops at its end without complaint. The errno
  // test catches numbers too large for long long, and the range test makes the cast to int
  // lossless when low and high are ints.
  if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) return false;
  count = static_cast<int>(value);
  return true;
}

void appendCommaList(const std::string& text, std::vector<std::string>& list) {
  // For "a,,b" start goes 0, 2, 3, 5: "a" is added, the empty part at 2 is skipped, "b" is added,
  // and 5 lies past the size 4, which ends the loop.
  for (size_t start = 0; start <= text.size();) {
    size_t comma = std::min(text.find(',', start), text.size());
    if (comma > start) list.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

}  // namespace quorvex
