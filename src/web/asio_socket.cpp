/*
 * Hands a connected descriptor to Asio, first asking the kernel for its address family because
 * assign must be told IPv4 or IPv6.
 */
#include "web/asio_socket.h"

#include <sys/socket.h>

namespace quorvex {
namespace web_detail {

bool adoptSocket(tcp::socket& socket, int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  beast::error_code error;
  socket.assign(address.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), fd, error);
  return !error;
}

}  // namespace web_detail
}  // namespace quorvex
