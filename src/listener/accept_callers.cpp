// Taking callers from the listening sockets and starting a node for each.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "listener/listen_address.h"
#include "listener/listener_state.h"
#include "node/node.h"
#include "node/node_endings.h"
#include "node/ssh_node.h"

namespace quorvex {
namespace {

/// Connections taken from one listening socket before the others have their turn: a burst of
/// telnet callers must not keep browser callers, node requests and checks waiting.
constexpr int kAcceptsPerTurn = 64;

}  // namespace

void Listener::acceptCallers(int socket, CallerPort port) {
  for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
    int fd = accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN, or a connection that went before it was taken
    }
    std::string address = peerAddress(fd);
    if (options.proxyProtocol) {
      awaitHeader(fd, address, port);
    } else if (port == CallerPort::Web) {
      startWebConnection(fd, address);
    } else {
      admit(fd, address, {}, port);
    }
  }
}

NodeForm Listener::formOf(CallerPort port) {
  switch (port) {
    case CallerPort::Telnet:
      return NodeForm::Telnet;
    case CallerPort::Web:
      return NodeForm::Browser;
    case CallerPort::Ssh:
      break;
  }
  return NodeForm::Ssh;
}

bool Listener::unauthenticatedShareTaken(CallerPort port) const {
  // Telnet and browser callers are in at once on a board without accounts; SSH callers
  // only once their connection has authenticated.
  if (port != CallerPort::Ssh && !options.usersFile) return false;
  return records != nullptr && records->unauthenticated() >= unauthenticatedShare(options);
}

void Listener::admit(int fd, const std::string& address, std::string_view early, CallerPort port) {
  int number = unauthenticatedShareTaken(port) ? 0 : table.admit(address);
  if (number <= 0) {
    log.connected(address, 0);
    turnAwayFrom(fd, port, number == 0 ? kAllLinesBusy : kAddressBusy);
    log.disconnected(address, 0, 0, "busy");
    return;
  }
  startNode(fd, number, address, early, port);
}

void Listener::startNode(int fd, int number, const std::string& address, std::string_view early,
                         CallerPort port) {
  clearNodeEnding(number);
  // Before the node runs: from then on only the node writes its record.
  if (records != nullptr) {
    records->open(number, formOf(port), address, port != CallerPort::Ssh && !options.usersFile);
  }
  pid_t pid = fork();
  if (pid < 0) {
    log.callerLine({0, address}, "cannot start a node: " + boardText(std::strerror(errno)));
    if (records != nullptr) records->close(number);
    turnAway(fd, kAllLinesBusy);
    return;
  }
  if (pid == 0) {
    // The node must not hold the listening socket: a killed listener leaves no port open.
    closeInChild(fd);
    if (port == CallerPort::Ssh)
      _exit(runSshNode(fd, number, address, *ssh, options, modulePath, log, counters));
    _exit(
        runTelnetNode(fd, number, address, options, modulePath, log, counters, std::string(early)));
  }
  close(fd);
  table.add(number, pid, address);
  log.connected(address, number);
}

}  // namespace quorvex
