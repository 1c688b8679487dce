/*
 * Splits a written address into host and port text, then checks the port's digits. parseHostPort
 * runs both steps and fills its outputs only when everything passes, so a failed call leaves them
 * untouched.
 */
#include "line/host_port.h"

#include <algorithm>

namespace quorvex {

std::optional<HostPort> splitHostPort(std::string_view text) {
  HostPort split;
  if (text.starts_with('[')) {
    split.bracketed = true;
    // "[::1]:23" finds close at 4, giving port "23" and host "::1"; "[::1]" takes the other branch
    // and has no port.
    size_t close = text.find("]:");
    if (close != std::string_view::npos) {
      split.port = std::string(text.substr(close + 2));
    } else if (close = text.find(']'); close == std::string_view::npos) {
      return std::nullopt;
    }
    split.host = std::string(text.substr(1, close - 1));
    return split;
  }
  // One colon ends the host; more are an IPv6 address written without its brackets.
  if (std::count(text.begin(), text.end(), ':') == 1) {
    size_t colon = text.find(':');
    split.port = std::string(text.substr(colon + 1));
    text = text.substr(0, colon);
  }
  split.host = std::string(text);
  return split;
}

std::optional<int> parsePort(std::string_view text) {
  // At most five digits keep the sum well within int: 99999 is the largest value to reach the
  // range check.
  if (text.empty() || text.size() > 5 ||
      text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  int port = 0;
  for (char digit : text) port = port * 10 + (digit - '0');
  if (port > 65535) return std::nullopt;
  return port;
}

bool parseHostPort(std::string_view text, std::string& host, int& port) {
  std::optional<HostPort> split = splitHostPort(text);
  if (!split || split->host.empty() || !split->port) return false;
  std::optional<int> number = parsePort(*split->port);
  // parsePort accepts 0, so it is refused here.
  if (!number || *number == 0) return false;
  host = split->host;
  port = *number;
  return true;
}

}  // namespace quorvex
