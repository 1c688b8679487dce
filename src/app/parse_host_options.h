// The host's own command line: quorvex [HOST OPTIONS] [-- MODULE ARGUMENTS].
#pragma once

#include <optional>
#include <string>

#include "options/host_options.h"

namespace quorvex {

/// Reads the host options; a usage error comes back as its message.
std::optional<std::string> parseHostOptions(int argc, const char* const* argv,
                                            HostOptions& options);

/// Reads HOST:PORT or [IPV6]:PORT; false when either part is missing or the port is no port.
bool parseHostPort(const std::string& text, std::string& host, int& port);

/// Reads "YYYY-MM-DD HH:MM" (years 1900-2155) into the last-call fields of user.
bool parseLastCall(const std::string& text, UserRecord& user);

/// The --help text.
extern const char kHostUsage[];

}  // namespace quorvex
