// Where to reach or take calls as the sysop or a header writes it: HOST:PORT, [IPV6]:PORT.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvex {

/// An address as written: "HOST:PORT", "[HOST]:PORT", "[HOST]" or a bare HOST, which may be
/// an IPv6 address (more than one colon and no brackets) or, to some readers, a port.
struct HostPort {
  std::string host;                 // brackets removed
  std::optional<std::string> port;  // the text after the colon that ends the host
  bool bracketed = false;
};

/// Splits text into its host and port; nullopt when a '[' is never closed.
std::optional<HostPort> splitHostPort(std::string_view text);

/// A port number 0-65535 in decimal digits only.
std::optional<int> parsePort(std::string_view text);

/// Reads HOST:PORT or [IPV6]:PORT with a port from 1; false when either part is missing.
bool parseHostPort(std::string_view text, std::string& host, int& port);

}  // namespace quorvex
