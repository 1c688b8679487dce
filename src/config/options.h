// The module's option scanner: getopt's rules, with '/' as well as '-' before an option.
#pragma once

#include <string>

namespace quorvex {

/// What the module options decide.
struct ModuleOptions {
  std::string profilePath;
  bool menuForced = false;       // -M: the menu even when the profile asks for auto-read
  bool noClosingScreen = false;  // -N
};

/// The option letters the driver asks for; a letter followed by ':' takes an argument.
inline constexpr const char* kModuleOptions = "f:F:mMnN";

/// Where the scan stands. Each run has its own, so no run inherits another's position.
struct OptionScanner {
  int optionIndex = 1;                   // argument being scanned
  int position = 1;                      // character within it
  const char* optionArgument = nullptr;  // argument of the last option returned
  int lastOption = 0;                    // last option character looked at
};

/// The next option character, '?' for an unknown letter or a missing argument, -1 at the end.
int nextOption(OptionScanner& scanner, int argc, const char* const* argv, const char* optionText);

/// Acts on one option the scanner returned (F with its argument, M, N, in either case);
/// false for anything else.
bool applyModuleOption(ModuleOptions& options, int option, const char* argument);

}  // namespace quorvex
