/*
 * Gives ports their defaults: callers pass straight to the listener's admission, refusals get one
 * text line and a hangup.
 */
#include "listener/listening_port.h"

#include <sys/socket.h>
#include <unistd.h>

#include "listener/listener_state.h"

namespace quorvex {

void turnAway(int fd, const char* text) {
  std::string bytes = std::string("\r\n") + text + "\r\n";
  // A full buffer loses the text instead of blocking; a vanished caller raises no SIGPIPE.
  [[maybe_unused]] ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  close(fd);
}

void ListeningPort::closeSocket() {
  if (socket_ >= 0) close(socket_);
  // Stops a repeated call closing a reused descriptor number.
  socket_ = -1;
}

void ListeningPort::arrive(Listener& listener, int fd, const std::string& address,
                           std::string_view early) {
  listener.admit(fd, address, early, *this);
}

void ListeningPort::turnAway(Listener&, int fd, const char* text) {
  // Unqualified, the name would find this member.
  quorvex::turnAway(fd, text);
}

}  // namespace quorvex
