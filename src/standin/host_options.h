// The stand-in host's own command line: quorvex [HOST OPTIONS] [-- MODULE ARGUMENTS].
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/host_services.h"

namespace quorvex {

struct HostOptions {
  std::string displayDirectory = "./";
  UserRecord user{0, 0, 0, 0, 0, kColourTerminal};  // never called before, colour terminal
  int32_t speed = 0;
  std::optional<std::string> modulePath;
  std::optional<std::string> inputFile;
  std::optional<std::string> downloadDirectory;
  std::optional<std::string> traceFile;
  bool cp437 = false;
  bool help = false;
  bool check = false;          // check the profile and display directory instead of running
  bool quiet = false;          // the check prints only problems
  bool lastCallGiven = false;  // --last-call was given
  std::vector<std::string> moduleArguments;  // everything after the first --
};

/// Reads the host options; a usage error comes back as its message.
std::optional<std::string> parseHostOptions(int argc, const char* const* argv, HostOptions& options);

/// Reads "YYYY-MM-DD HH:MM" (years 1900-2155) into the last-call fields of user.
bool parseLastCall(const std::string& text, UserRecord& user);

/// The --help text.
extern const char kHostUsage[];

}  // namespace quorvex
