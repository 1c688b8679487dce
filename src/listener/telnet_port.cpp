// The telnet port's row: its node, a telnet node serving the caller on the socket.
#include "listener/listener_state.h"
#include "listener/listening_ports.h"

namespace quorvex {

pid_t TelnetPort::startNode(Listener& listener, int fd, int number, const std::string& address,
                            std::string_view early) {
  NodeHandover handover = listener.handoverFor(NodeRole::Telnet, fd, early);
  handover.words = {std::to_string(number), address};
  pid_t pid = listener.startProcess(handover);
  Listener::closeHandover(handover);
  return pid;
}

}  // namespace quorvex
