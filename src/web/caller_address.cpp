/*
 * Works out which address a web caller counts under. Every address is first brought to one text
 * form, so that plain string comparison can match it against the trusted proxies. The forwarded
 * list is consulted only when the peer itself is trusted, and then only as far as the trust
 * reaches.
 */
#include "web/caller_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "line/host_port.h"

namespace quorvex {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

/// The address part of "[v6]:port", "v4:port" or a bare address.
std::string withoutPort(std::string_view text) {
  std::optional<HostPort> split = splitHostPort(text);
  return split ? split->host : std::string();
}

// Expects address in normal form already; the configured entries are normalised here at each call.
bool isTrusted(const std::string& address, const std::vector<std::string>& trusted) {
  return std::any_of(trusted.begin(), trusted.end(),
                     [&](const std::string& proxy) { return normalAddress(proxy) == address; });
}

}  // namespace

std::string normalAddress(std::string_view text) {
  std::string bare(withoutPort(trimmed(text)));
  if (bare.empty() || bare.size() > INET6_ADDRSTRLEN) return {};
  char out[INET6_ADDRSTRLEN] = {};
  in_addr v4{};
  if (inet_pton(AF_INET, bare.c_str(), &v4) == 1) {
    return inet_ntop(AF_INET, &v4, out, sizeof out) ? std::string(out) : std::string();
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, bare.c_str(), &v6) != 1) return {};
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    // A mapped address carries its IPv4 address in the last four of its 16 bytes, already in
    // network order.
    std::memcpy(&v4, &v6.s6_addr[12], sizeof v4);
    return inet_ntop(AF_INET, &v4, out, sizeof out) ? std::string(out) : std::string();
  }
  return inet_ntop(AF_INET6, &v6, out, sizeof out) ? std::string(out) : std::string();
}

std::string callerAddress(std::string_view peer, std::string_view forwardedFor,
                          const std::vector<std::string>& trusted) {
  std::string address = normalAddress(peer);
  // A peer that is no IP address is kept as given rather than lost.
  if (address.empty()) address = std::string(peer);
  if (!isTrusted(address, trusted)) return address;
  // Each proxy appends the address it heard from, so the list is read from its right end;
  // anything left of the first untrusted hop was written by the caller and proves nothing.
  while (!forwardedFor.empty()) {
    // With P1 and P2 trusted, peer P1 and the list "A, B, P2", the loop takes P2, goes on, takes B
    // and returns it; A is never read.
    std::size_t comma = forwardedFor.rfind(',');
    std::string_view hop =
        comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1);
    forwardedFor =
        comma == std::string_view::npos ? std::string_view() : forwardedFor.substr(0, comma);
    std::string named = normalAddress(hop);
    // An empty or unreadable hop ends the walk at the last address that could be read, at worst
    // the peer's own.
    if (named.empty()) return address;
    address = named;
    if (!isTrusted(named, trusted)) return address;
  }
  // Every hop was trusted, so the leftmost one is the answer, or the peer when the list was empty.
  return address;
}

}  // namespace quorvex
