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

/// The --help text, put together the first time it is read: a node, the same program, never
/// reads it and so never pays for it.
class HostUsage {
 public:
  /// The whole text.
  operator const std::string&() const;
  const char* c_str() const { return static_cast<const std::string&>(*this).c_str(); }
};
extern const HostUsage kHostUsage;

}  // namespace quorvex
