/*
 * Reports broken fuzz expectations and cuts raw input into pieces. A failed expectation goes
 * through one process-wide handler, and the process aborts even if that handler returns. The split
 * functions return views into the caller's text, so that text must outlive them.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz_targets.h"

namespace quorvex::fuzz {
namespace {

void abortOnFailure(const char* what) {
  std::fprintf(stderr, "fuzz expectation broken: %s\n", what);
  std::abort();
}

FailureHandler currentHandler = abortOnFailure;

}  // namespace

// Passing null puts the aborting default back.
void setFailureHandler(FailureHandler handler) {
  currentHandler = handler != nullptr ? handler : abortOnFailure;
}

void fail(const char* what) {
  currentHandler(what);
  std::abort();  // a handler that returns must not let the input go on
}

std::vector<std::string_view> splitParts(std::string_view input) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  size_t lineStart = 0;
  while (lineStart <= input.size()) {
    size_t lineEnd = input.find('\n', lineStart);
    std::string_view line =
        input.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos
                                                                  : lineEnd - lineStart);
    // "a\n%%\nb" gives "a\n", its line feed kept, and "b".
    if (line == "%%") {
      parts.push_back(input.substr(start, lineStart - start));
      start = lineEnd == std::string_view::npos ? input.size() : lineEnd + 1;
    }
    if (lineEnd == std::string_view::npos) break;
    lineStart = lineEnd + 1;
  }
  // Pushed even when empty, so any input yields at least one part and callers may read parts[0].
  parts.push_back(input.substr(start));
  return parts;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace quorvex::fuzz
