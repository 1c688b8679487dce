/*
 * Turns the raw bytes of a balancer-reported address into text for logs, printing a mapped IPv4
 * caller just as a plain IPv4 one.
 */
#include "proxy/proxy_address.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <iterator>

namespace quorvex {

namespace {

/// True for an IPv4 address written as IPv6 (::ffff:a.b.c.d), which is the IPv4 caller.
bool ipv4Mapped(const ProxyAddress& address) {
  static constexpr uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return address.ipv6 && std::equal(std::begin(kPrefix), std::end(kPrefix), address.bytes.begin());
}

}  // namespace

std::string formatAddress(const ProxyAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  bool mapped = ipv4Mapped(address);
  const uint8_t* bytes = address.bytes.data() + (mapped ? 12 : 0);
  if (inet_ntop(address.ipv6 && !mapped ? AF_INET6 : AF_INET, bytes, text, sizeof text) ==
      nullptr) {
    return "?";
  }
  return text;
}

std::string formatEndpoint(const ProxyAddress& address) {
  std::string port = std::to_string(address.port);
  // Brackets keep the colons of IPv6 text apart from the one before the port.
  if (address.ipv6 && !ipv4Mapped(address)) return "[" + formatAddress(address) + "]:" + port;
  return formatAddress(address) + ":" + port;
}

}  // namespace quorvex
