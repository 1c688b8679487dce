// The telnet port's row: its node, a telnet node serving the caller on the socket.
#include "listener/listener_state.h"
#include "listener/listening_ports.h"
#include "node/node.h"

namespace quorvex {

pid_t TelnetPort::startNode(Listener& listener, int fd, int number, const std::string& address,
                            std::string_view early) {
  return listener.forkChild(fd, [&] {
    return runTelnetNode(fd, number, address, options_, listener.modulePath(), listener.log(),
                         listener.counters(), std::string(early));
  });
}

}  // namespace quorvex
