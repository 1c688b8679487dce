// An endpoint of a relayed connection as a load balancer reports it, and its text for logs.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quorvex {

struct ProxyAddress {
  bool ipv6 = false;
  std::array<uint8_t, 16> bytes{};  // network order; an IPv4 address in the first four
  uint16_t port = 0;
};

/// The address as text: "192.0.2.7", or IPv6 in its usual short form, "2001:db8::7"; an
/// IPv4-mapped IPv6 address as the IPv4 one.
std::string formatAddress(const ProxyAddress& address);

/// The address and port: "192.0.2.7:4000", "[2001:db8::7]:4000".
std::string formatEndpoint(const ProxyAddress& address);

}  // namespace quorvex
