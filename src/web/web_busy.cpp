#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "web/security_headers.h"
#include "web/web_connection.h"

namespace quorvex {

void refuseWebConnection(int fd) {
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
  for (const auto& [name, value] : securityHeaders("")) response += name + ": " + value + "\r\n";
  response += "\r\n" + body;
  // A fresh socket's send buffer takes this whole; if it ever does not, the caller gets less.
  [[maybe_unused]] ssize_t sent =
      ::send(fd, response.data(), response.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  // Closing with the request still unread would reset the connection before the answer.
  char unread[4096];
  for (int i = 0; i < 4 && ::recv(fd, unread, sizeof unread, MSG_DONTWAIT) > 0; ++i) {
  }
  ::close(fd);
}

}  // namespace quorvex
