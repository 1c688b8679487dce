// Where the listener takes calls: [ADDR:]PORT, loopback unless an address is written out.
#pragma once

#include <optional>
#include <string>

namespace quorvex {

struct ListenAddress {
  std::string host = "127.0.0.1";  // an IPv4 or IPv6 address, brackets removed
  int port = 0;
};

/// Reads "PORT", "ADDR:PORT" or "[IPV6]:PORT"; the problem comes back in error.
std::optional<ListenAddress> parseListenAddress(const std::string& text, std::string& error);

/// A listening TCP socket (non-blocking, close-on-exec) bound to address; -1 with error.
int openListeningSocket(const ListenAddress& address, std::string& error);

/// The peer of a connected socket as text: "ADDR" (IPv4-mapped IPv6 shown as IPv4).
std::string peerAddress(int fd);

/// The port a socket is bound to (for tests and logs that asked for port 0).
int boundPort(int fd);

}  // namespace quorvex
