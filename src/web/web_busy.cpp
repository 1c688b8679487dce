// The answers for browser connections the listener cannot serve: a 503, in plain text or in
// TLS as the port speaks, or a clean close.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "line/poll_timeout.h"
#include "web/security_headers.h"
#include "web/web_connection.h"

namespace quorvex {
namespace {

/// The 503 and its headers; tls: the port speaks TLS.
std::string busyAnswer(bool tls) {
  const std::string body = "All lines are busy. Please call again later.\n";
  std::string response =
      "HTTP/1.1 503 Service Unavailable\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n"
      "Content-Length: " +
      std::to_string(body.size()) +
      "\r\n"
      "Connection: close\r\n"
      "Retry-After: 10\r\n"
      "Cache-Control: no-store\r\n";
  for (const auto& [name, value] : securityHeaders("", tls)) {
    response += name + ": " + value + "\r\n";
  }
  return response + "\r\n" + body;
}

/// Reads from fd until its end, or until the request head has come when head, within
/// deadline; what came is dropped.
void readUntil(int fd, bool head, Deadline deadline) {
  std::string seen;
  char buffer[4096];
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    int ready = ::poll(&entry, 1, pollTimeout(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    if (!head) continue;
    seen.append(buffer, static_cast<size_t>(got));
    if (seen.find("\r\n\r\n") != std::string::npos || seen.size() > 8 * 1024) return;
  }
}

}  // namespace

void hangUpWebConnection(int fd) {
  ::shutdown(fd, SHUT_WR);
  // Closing with the request still unread would reset the connection before the answer.
  char unread[4096];
  for (int i = 0; i < 4 && ::recv(fd, unread, sizeof unread, MSG_DONTWAIT) > 0; ++i) {
  }
  ::close(fd);
}

void refuseWebConnection(int fd) {
  const std::string response = busyAnswer(false);
  // A fresh socket's send buffer takes this whole; if it ever does not, the caller gets less.
  [[maybe_unused]] ssize_t sent =
      ::send(fd, response.data(), response.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  hangUpWebConnection(fd);
}

void refuseTlsConnection(TlsServer& server, int fd, std::string_view early,
                         std::chrono::milliseconds time) {
  const Deadline deadline = Clock::now() + time;
  int plain = -1;
  std::unique_ptr<TlsSession> session = server.accept(fd, early, time, time, plain);
  if (!session) return;  // the handshake failed: accept closed fd
  // The request first, so that the browser has sent all it will before the close.
  readUntil(plain, true, deadline);
  const std::string response = busyAnswer(true);
  [[maybe_unused]] ssize_t sent = ::send(plain, response.data(), response.size(), MSG_NOSIGNAL);
  ::shutdown(plain, SHUT_WR);
  // The relay ends the TLS and closes its end once the answer is out.
  readUntil(plain, false, deadline);
  ::close(plain);
}

}  // namespace quorvex
