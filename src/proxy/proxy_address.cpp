#include "proxy/proxy_address.h"

#include <arpa/inet.h>
#include <sys/socket.h>

namespace quorvex {

std::string formatAddress(const ProxyAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (inet_ntop(address.ipv6 ? AF_INET6 : AF_INET, address.bytes.data(), text, sizeof text) ==
      nullptr) {
    return "?";
  }
  return text;
}

std::string formatEndpoint(const ProxyAddress& address) {
  std::string port = std::to_string(address.port);
  if (address.ipv6) return "[" + formatAddress(address) + "]:" + port;
  return formatAddress(address) + ":" + port;
}

}  // namespace quorvex
