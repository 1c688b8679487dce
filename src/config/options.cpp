/*
 * Scans arguments one option letter per call and applies the recognised ones to the module's
 * settings. The scanner keeps its place between calls, so letters grouped behind one dash come out
 * one by one. Use optionArgument before scanning on, because the next call may overwrite it.
 */
#include "config/options.h"

#include <cctype>
#include <cstring>

namespace quorvex {
namespace {

bool introducesOption(char c) {
  return c == '-' || c == '/';
}

void nextArgument(OptionScanner& scanner) {
  ++scanner.optionIndex;
  scanner.position = 1;
}

}  // namespace

int nextOption(OptionScanner& scanner, int argc, const char* const* argv, const char* optionText) {
  if (scanner.position == 1) {
    if (scanner.optionIndex >= argc) return -1;
    const char* argument = argv[scanner.optionIndex];
    if (argument == nullptr || !introducesOption(argument[0]) || argument[1] == '\0') return -1;
    if (std::strcmp(argument, "--") == 0) {
      ++scanner.optionIndex;
      return -1;
    }
  }
  const char* argument = argv[scanner.optionIndex];
  char ch = argument[scanner.position];
  scanner.lastOption = static_cast<unsigned char>(ch);
  const char* known = ch == '\0' ? nullptr : std::strchr(optionText, ch);
  // A ':' in optionText only marks an argument, so one typed as an option is unknown.
  if (ch == ':' || known == nullptr) {
    nextArgument(scanner);
    return '?';
  }
  if (known[1] == ':') {
    // With "f:", -fx.ini yields x.ini from the same argument, while -f x.ini takes the next
    // argument and steps past both.
    if (argument[scanner.position + 1] != '\0') {
      scanner.optionArgument = argument + scanner.position + 1;
      nextArgument(scanner);
    } else if (scanner.optionIndex + 1 < argc) {
      scanner.optionArgument = argv[scanner.optionIndex + 1];
      nextArgument(scanner);
      ++scanner.optionIndex;
    } else {
      nextArgument(scanner);
      return '?';
    }
    return static_cast<unsigned char>(ch);
  }
  if (argument[++scanner.position] == '\0') nextArgument(scanner);
  scanner.optionArgument = nullptr;
  return static_cast<unsigned char>(ch);
}

bool applyModuleOption(ModuleOptions& options, int option, const char* argument) {
  switch (std::toupper(option)) {
    case 'F':
      // argument must not be null here: assigning a null pointer to a string is undefined.
      options.profilePath = argument;
      return true;
    case 'M':
      options.menuForced = true;
      return true;
    case 'N':
      options.noClosingScreen = true;
      return true;
  }
  return false;
}

}  // namespace quorvex
