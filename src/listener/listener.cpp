// The listener's poll loop: each turn waits for the listening sockets, the signal pipe, the
// ports' own processes and the headers on their way, until the soonest deadline.
#include "listener/listener.h"

#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <memory>
#include <vector>

#include "listener/listener_state.h"
#include "listener/listening_ports.h"
#include "listener/signal_pipe.h"
#include "listener/watch_list.h"
#include "visit/board_counters.h"

namespace quorvex {
namespace {

/// Serves what one turn's wait found: what the ports' own processes said, new callers, the
/// ports' waiting callers, checks, metrics and headers.
void serveTurn(Listener& listener, const WatchList& watch) {
  std::vector<int> readable = watch.readable();
  for (const std::unique_ptr<ListeningPort>& port : listener.ports) {
    port->serveOwn(listener, readable);
  }
  for (size_t row = 0; row < listener.ports.size(); ++row) {
    if (watch.portReady(row)) listener.acceptCallers(*listener.ports[row]);
  }
  for (const std::unique_ptr<ListeningPort>& port : listener.ports) port->serveWaiting(listener);
  if (watch.ready(kHealthSlot)) listener.answerHealthChecks();
  if (watch.ready(kMetricsSlot)) listener.answerMetrics();
  if (!listener.pending.empty()) listener.readPendingHeaders(readable);
  if (watch.ready(kControlSlot) || !listener.controlConnections.empty()) {
    listener.serveControl(watch.ready(kControlSlot), readable);
  }
}

/// Serves callers until SIGTERM or SIGINT (or a failed wait).
void serveUntilStopped(Listener& listener) {
  while (!stopRequested()) {
    listener.flushSpoolWhenDue();
    WatchList watch = watchListFor(listener);
    if (!watch.wait()) break;
    if (watch.ready(kSignalSlot)) {
      drainSignalPipe(listener.wake[0]);
      // Only when a child ended: the kernel looks through every child for each wait, so a
      // wait on every turn of the loop would cost each new caller the number of nodes.
      listener.reapNodes();
    }
    if (stopRequested()) break;
    if (takeHangupRequest()) listener.reopenOnHangup();
    serveTurn(listener, watch);
  }
}

}  // namespace

Listener::Listener(const HostOptions& options, const std::string& modulePath)
    : Listener(options, modulePath, listeningPorts(options)) {}

Listener::Listener(const HostOptions& options, const std::string& modulePath,
                   std::vector<std::unique_ptr<ListeningPort>> ports)
    : options(options), modulePath(modulePath), ports(std::move(ports)) {}

void Listener::closeInChild(int keep) {
  for (const std::unique_ptr<ListeningPort>& port : ports) port->closeInChild(keep);
  for (int fd : {health, metrics, control, wake[0], wake[1]}) {
    if (fd >= 0) close(fd);
  }
  for (const PendingHeader& call : pending) {
    if (call.fd != keep) close(call.fd);
  }
  for (const ControlConnection& connection : controlConnections) close(connection.fd);
}

int runListener(const HostOptions& options, const std::string& modulePath) {
  Listener listener(options, modulePath);
  SharedBoardCounters shared;  // made before the first node starts, so every node shares them
  listener.counters = shared.counters();
  SharedNodeRecords records(options.maxNodes);  // likewise: every node writes its own
  listener.records = &records;
  shareNodeRecords(&records);
  if (std::optional<int> status = startListener(listener)) return *status;
  serveUntilStopped(listener);
  listener.log.line("going down");
  listener.shutDown();
  listener.log.line("stopped");
  return 0;
}

}  // namespace quorvex
