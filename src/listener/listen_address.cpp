/*
 * Turns the sysop's address text into listening sockets, and connected or bound sockets back into
 * text and port numbers. Parsing and opening share one conversion that tries IPv4, then IPv6, and
 * looks up no names. A host that is not numeric is therefore refused while the options are read,
 * before any socket exists. Failures come back as an empty optional or -1 with the reason in
 * error.
 */
#include "listener/listen_address.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "line/host_port.h"

namespace quorvex {

/// Connections the kernel holds for the listener to take: a burst of callers after a restart
/// queues here rather than being retried by their clients a second later (the system's
/// somaxconn may lower it).
constexpr int kListenBacklog = 4096;

namespace {

/// Fills storage for host and port; false when host is no numeric address.
bool socketAddress(const ListenAddress& address, sockaddr_storage& storage, socklen_t& length) {
  // Zeroed because the IPv6 flow label and scope are not set below, yet bind reads them.
  std::memset(&storage, 0, sizeof storage);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  if (inet_pton(AF_INET, address.host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(address.port));
    length = sizeof *v4;
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET6, address.host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(address.port));
    length = sizeof *v6;
    return true;
  }
  return false;
}

}  // namespace

std::optional<ListenAddress> parseListenAddress(const std::string& text, std::string& error) {
  ListenAddress address;
  std::string port = text;  // a port alone: the host stays loopback
  std::optional<HostPort> split = splitHostPort(text);
  if (!split || (split->bracketed && !split->port)) {
    error = "expected [IPV6]:PORT, got " + text;
    return std::nullopt;
  }
  if (split->port) {
    address.host = split->host;
    port = *split->port;
  } else if (size_t colon = text.rfind(':'); colon != std::string::npos) {
    // Cutting at the last colon turns "::1:2323" into the suggestion "[::1]:2323".
    error = "write an IPv6 address in brackets: [" + text.substr(0, colon) +
            "]:" + text.substr(colon + 1);
    return std::nullopt;
  }
  std::optional<int> number = parsePort(port);
  if (!number) {
    error = "not a port number: " + port;
    return std::nullopt;
  }
  address.port = *number;
  // Filled only to test the host, then dropped; openListeningSocket converts the address again.
  sockaddr_storage storage;
  socklen_t length;
  if (!socketAddress(address, storage, length)) {
    error = "not a numeric IPv4 or IPv6 address: " + address.host;
    return std::nullopt;
  }
  return address;
}

int openListeningSocket(const ListenAddress& address, std::string& error) {
  sockaddr_storage storage;
  socklen_t length = 0;
  if (!socketAddress(address, storage, length)) {
    error = "not a numeric address: " + address.host;
    return -1;
  }
  // Non-blocking, so the accept loops end with EAGAIN once the queue is empty instead of stalling
  // the poll loop.
  int fd = socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("cannot make a socket: ") + std::strerror(errno);
    return -1;
  }
  int on = 1;
  // Lets a restarted board bind its port while connections of the previous run are still in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
      listen(fd, kListenBacklog) != 0) {
    error = "cannot listen on " + address.host + " port " + std::to_string(address.port) + ": " +
            std::strerror(errno);
    // Closed only after the error text is built, since close may change errno.
    close(fd);
    return -1;
  }
  return fd;
}

std::string peerAddress(int fd) {
  sockaddr_storage storage;
  socklen_t length = sizeof storage;
  // A peer that has already gone has no address; such callers all count as one address, "unknown".
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return "unknown";
  char text[INET6_ADDRSTRLEN] = "unknown";
  if (storage.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&storage)->sin_addr, text, sizeof text);
  } else if (storage.ss_family == AF_INET6) {
    const in6_addr& v6 = reinterpret_cast<sockaddr_in6*>(&storage)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
      inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
    } else {
      inet_ntop(AF_INET6, &v6, text, sizeof text);
    }
  }
  return text;
}

int boundPort(int fd) {
  sockaddr_storage storage;
  socklen_t length = sizeof storage;
  // 0 means the lookup failed, as a bound TCP socket has a real port.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return 0;
  if (storage.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  }
  return ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
}

}  // namespace quorvex
