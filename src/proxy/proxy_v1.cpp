/*
 * Parses the text form of the header out of the bytes received so far. The line end is looked for
 * first, and nothing else is judged until it is there; then the line is split at spaces, and its
 * protocol word picks the address parser used for both ends. A reading becomes Relayed only when
 * both addresses and both ports parse; a failure returns a fresh Invalid reading, so half-filled
 * addresses never get out. The word PROXY itself is not checked here, as readProxyHeader has
 * matched it.
 */
#include <arpa/inet.h>

#include <optional>
#include <string>
#include <vector>

#include "proxy/proxy_formats.h"

namespace quorvex {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

/// A decimal number of at most maxDigits digits without a leading zero, up to max.
std::optional<unsigned> decimal(std::string_view text, size_t maxDigits, unsigned max) {
  // The digit cap also keeps value from overflowing: five digits reach 99999 at most. "0" passes,
  // "007" does not.
  if (text.empty() || text.size() > maxDigits || (text.size() > 1 && text[0] == '0')) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (char c : text) {
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// Empty parts are kept, so a doubled space between the two addresses makes seven fields, which
// readProxyV1 refuses.
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t end = text.find(separator);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

bool parseIpv4(std::string_view text, ProxyAddress& address) {
  std::vector<std::string_view> parts = splitAt(text, '.');
  if (parts.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    std::optional<unsigned> part = decimal(parts[i], 3, 255);
    if (!part) return false;
    address.bytes[i] = static_cast<uint8_t>(*part);
  }
  address.ipv6 = false;
  return true;
}

bool parseIpv6(std::string_view text, ProxyAddress& address) {
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return false;
  // inet_pton needs a terminating null, which a view into the line lacks.
  std::string terminated(text);
  if (inet_pton(AF_INET6, terminated.c_str(), address.bytes.data()) != 1) return false;
  address.ipv6 = true;
  return true;
}

bool parsePort(std::string_view text, ProxyAddress& address) {
  std::optional<unsigned> port = decimal(text, 5, 65535);
  if (!port) return false;
  address.port = static_cast<uint16_t>(*port);
  return true;
}

}  // namespace

ProxyReading readProxyV1(std::string_view received) {
  std::string_view window = received.substr(0, kMaxProxyLineBytes);
  size_t lineFeed = window.find('\n');
  if (lineFeed == std::string_view::npos) {
    // A line feed at index 106 still ends a whole line of 107 bytes; with none by then, waiting
    // cannot help.
    if (received.size() >= kMaxProxyLineBytes) {
      return invalidProxy("v1 PROXY line longer than 107 bytes");
    }
    return {};
  }
  // Testing for index 0 first keeps window[lineFeed - 1] in range.
  if (lineFeed == 0 || window[lineFeed - 1] != '\r') {
    return invalidProxy("v1 PROXY line not ended by CR LF");
  }
  std::vector<std::string_view> fields = splitAt(window.substr(0, lineFeed - 1), ' ');
  ProxyReading reading;
  reading.status = ProxyStatus::Done;
  reading.used = lineFeed + 1;
  // Whatever follows UNKNOWN is to be ignored.
  if (fields.size() >= 2 && fields[1] == "UNKNOWN") {
    reading.origin = ProxyOrigin::Unspecified;
    return reading;
  }
  bool ipv4 = fields.size() >= 2 && fields[1] == "TCP4";
  bool ipv6 = fields.size() >= 2 && fields[1] == "TCP6";
  if (!ipv4 && !ipv6) return invalidProxy("v1 PROXY line of an unknown protocol");
  if (fields.size() != 6) return invalidProxy("v1 PROXY line without its four fields");
  auto parseAddress = ipv4 ? parseIpv4 : parseIpv6;
  if (!parseAddress(fields[2], reading.source)) {
    return invalidProxy("v1 PROXY line with a broken source address");
  }
  if (!parseAddress(fields[3], reading.destination)) {
    return invalidProxy("v1 PROXY line with a broken destination address");
  }
  if (!parsePort(fields[4], reading.source) || !parsePort(fields[5], reading.destination)) {
    return invalidProxy("v1 PROXY line with a broken port");
  }
  reading.origin = ProxyOrigin::Relayed;
  return reading;
}

}  // namespace quorvex
