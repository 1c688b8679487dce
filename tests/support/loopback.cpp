/*
 * Makes loopback TCP sockets, reporting failure as -1 from the socket functions and as an
 * exception from freeLoopbackPort and LoopbackPair. The pair is built from the other two steps: it
 * binds a listener, connects to its port and accepts. Descriptors are opened close-on-exec, so
 * programs the tests start do not inherit them.
 */
#include "support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quorvex::testing {

namespace {

/// Small writes go out at once, as an interactive server and client both want.
void noDelay(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

int bindLoopback(int& port, int backlog) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, which asks the kernel to pick a free one; getsockname then reads back which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      (backlog > 0 && listen(fd, backlog) != 0) ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

int freeLoopbackPort() {
  int port = 0;
  int fd = bindLoopback(port, 0);
  if (fd < 0) throw std::runtime_error("no free loopback port");
  ::close(fd);
  return port;
}

int connectLoopback(int port, const char* from, int receiveBuffer) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Set before connect, because the window scale is agreed in the handshake.
  if (receiveBuffer > 0) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  if (from != nullptr) {
    sockaddr_in source{};
    source.sin_family = AF_INET;
    if (inet_pton(AF_INET, from, &source.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  noDelay(fd);
  return fd;
}

LoopbackPair::LoopbackPair() {
  int port = 0;
  int listener = bindLoopback(port, 1);
  // The backlog lets connect finish before accept is called, so one thread can make both ends.
  if (listener >= 0) caller = connectLoopback(port);
  if (caller >= 0) board = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (board >= 0) noDelay(board);
  if (listener >= 0) ::close(listener);
  // The destructor does not run when a constructor throws, so the caller's end is closed here.
  if (board < 0) {
    if (caller >= 0) ::close(caller);
    throw std::runtime_error("no loopback connection");
  }
}

LoopbackPair::~LoopbackPair() {
  if (board >= 0) ::close(board);
  if (caller >= 0) ::close(caller);
}

}  // namespace quorvex::testing
