// The balancer's agent check: "up", "down" when every node is taken, "drain" while the board
// goes down.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "listener/listener_state.h"

namespace quorvex {

void Listener::answerHealthChecks() {
  for (;;) {
    int fd = accept4(health_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bool full = table_.busy() >= table_.maxNodes();
    const char* state = draining_ ? "drain\n" : full ? "down\n" : "up\n";
    [[maybe_unused]] ssize_t sent =
        send(fd, state, std::strlen(state), MSG_DONTWAIT | MSG_NOSIGNAL);
    close(fd);
  }
}

}  // namespace quorvex
