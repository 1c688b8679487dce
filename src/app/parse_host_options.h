// The host's own command line: quorvex [HOST OPTIONS] [-- MODULE ARGUMENTS].
#pragma once

#include <optional>
#include <string>

#include "options/host_options.h"

namespace quorvex {

/// Reads the host options; a usage error comes back as its message.
std::optional<std::string> parseHostOptions(int argc, const char* const* argv,
                                            HostOptions& options);

/// Reads "YYYY-MM-DD HH:MM" (years 1900-2155) into the last-call fields of user.
bool parseLastCall(const std::string& text, UserRecord& user);

/// The --help text.
extern const std::string kHostUsage;

}  // namespace quorvex
