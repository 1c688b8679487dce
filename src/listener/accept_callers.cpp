// Taking callers from the listening sockets and starting a node for each.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "listener/listen_address.h"
#include "listener/listener_state.h"
#include "node/handed_bytes.h"

namespace quorvex {
namespace {

/// Connections taken from one listening socket before the others have their turn: a burst of
/// callers on one port must not keep other callers, node requests and checks waiting.
constexpr int kAcceptsPerTurn = 64;

}  // namespace

void Listener::acceptCallers(ListeningPort& port) {
  for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
    int fd = accept4(port.socket(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN, or a connection that went before it was taken
    }
    std::string address = peerAddress(fd);
    if (settings_.proxyProtocol) {
      awaitHeader(fd, address, port);
    } else {
      port.arrive(*this, fd, address, {});
    }
  }
}

int Listener::numberFor(const ListeningPort& port, const std::string& address) const {
  // Callers in at once on a board without accounts are authenticated already; the others
  // (SSH) only once their connection has authenticated.
  bool unauthenticated = !port.row().inAtOnce || settings_.usersFile;
  if (unauthenticated && records_ != nullptr &&
      records_->unauthenticated() >= settings_.unauthenticatedShare) {
    return 0;
  }
  return table_.admit(address);
}

void Listener::openRecord(int number, const ListeningPort& port, const std::string& address) {
  if (endings_ != nullptr) endings_->clear(number);
  if (records_ != nullptr) {
    records_->open(number, port.row().form, address, port.row().inAtOnce && !settings_.usersFile);
  }
}

void Listener::closeRecord(int number) {
  if (records_ != nullptr) records_->close(number);
}

void Listener::nodeStarted(int number, pid_t pid, const std::string& address) {
  table_.add(number, pid, address);
  log_.connected(address, number);
}

void Listener::admit(int fd, const std::string& address, std::string_view early,
                     ListeningPort& port) {
  int number = numberFor(port, address);
  if (number <= 0) {
    log_.connected(address, 0);
    port.turnAway(*this, fd, busyText(number));
    log_.disconnected(address, 0, 0, "busy");
    return;
  }
  startNode(fd, number, address, early, port);
}

void Listener::startNode(int fd, int number, const std::string& address, std::string_view early,
                         ListeningPort& port) {
  // Before the node runs: from then on only the node writes its record.
  openRecord(number, port, address);
  pid_t pid = port.startNode(*this, fd, number, address, early);
  if (pid < 0) {
    log_.callerLine({0, address}, "cannot start a node: " + boardText(std::strerror(errno)));
    closeRecord(number);
    turnAway(fd, kAllLinesBusy);
    return;
  }
  close(fd);
  nodeStarted(number, pid, address);
}

NodeHandover Listener::handoverFor(NodeRole role, int fd, std::string_view early) const {
  NodeHandover handover;
  handover.role = role;
  handover.connection = fd;
  if (log_.file != stderr) handover.log = fileno(log_.file);
  handover.counters = countersFd_;
  handover.records = records_ != nullptr ? records_->fd() : -1;
  handover.endings = endings_ != nullptr ? endings_->fd() : -1;
  handover.settings = sealedSettings_;
  // Apart from the command line, which anyone on the machine may read.
  if (!early.empty()) handover.early = sealedBytes("quorvex-early", early);
  return handover;
}

void Listener::closeHandover(const NodeHandover& handover) {
  if (handover.early >= 0) close(handover.early);
}

}  // namespace quorvex
