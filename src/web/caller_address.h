// The address a web caller is logged and counted under.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

/// The peer's own address, or, when the peer is one of trusted (a reverse proxy), the
/// nearest address in forwardedFor (X-Forwarded-For, comma-separated) that is not one of
/// trusted. Addresses come back in their usual text form; an IPv4-mapped IPv6 address as IPv4.
std::string callerAddress(std::string_view peer, std::string_view forwardedFor,
                          const std::vector<std::string>& trusted);

/// The usual text form of an IPv4 or IPv6 address (brackets and a port removed), or empty
/// when text is no address.
std::string normalAddress(std::string_view text);

}  // namespace quorvex
