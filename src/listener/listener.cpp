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
Listener::Listener(const HostOptions& options, const std::string& modulePath, ListenerShared shared)
    : Listener(options, modulePath, shared, listeningPorts(options)) {}

Listener::Listener(const HostOptions& options, const std::string& modulePath, ListenerShared shared,
                   std::vector<std::unique_ptr<ListeningPort>> ports)
    : options_(options),
      modulePath_(modulePath),
      ports_(std::move(ports)),
      table_(options.maxNodes, options.maxPerAddress),
      counters_(shared.counters),
      records_(shared.records) {}

void Listener::serveTurn(const WatchList& watch) {
  // What the ports' own processes said, new callers, the ports' waiting callers, checks,
  // metrics and headers.
  std::vector<int> readable = watch.readable();
  for (const std::unique_ptr<ListeningPort>& port : ports_) port->serveOwn(*this, readable);
  for (size_t row = 0; row < ports_.size(); ++row) {
    if (watch.portReady(row)) acceptCallers(*ports_[row]);
  }
  for (const std::unique_ptr<ListeningPort>& port : ports_) port->serveWaiting(*this);
  if (watch.ready(kHealthSlot)) answerHealthChecks();
  if (watch.ready(kMetricsSlot)) answerMetrics();
  if (!pending_.empty()) readPendingHeaders(readable);
  if (watch.ready(kControlSlot) || !controlConnections_.empty()) {
    serveControl(watch.ready(kControlSlot), readable);
  }
}

void Listener::serveUntilStopped() {
  while (!stopRequested()) {
    flushSpoolWhenDue();
    WatchList watch = watchList();
    if (!watch.wait()) break;
    if (watch.ready(kSignalSlot)) {
      drainSignalPipe(wake_[0]);
      // Only when a child ended: the kernel looks through every child for each wait, so a
      // wait on every turn of the loop would cost each new caller the number of nodes.
      reapNodes();
    }
    if (stopRequested()) break;
    if (takeHangupRequest()) reopenOnHangup();
    serveTurn(watch);
  }
}

void Listener::closeInChild(int keep) {
  for (const std::unique_ptr<ListeningPort>& port : ports_) port->closeInChild(keep);
  for (int fd : {health_, metrics_, control_, wake_[0], wake_[1]}) {
    if (fd >= 0) close(fd);
  }
  for (const PendingHeader& call : pending_) {
    if (call.fd != keep) close(call.fd);
  }
  for (const ControlConnection& connection : controlConnections_) close(connection.fd);
}

int runListener(const HostOptions& options, const std::string& modulePath) {
  SharedBoardCounters shared;  // made before the first node starts, so every node shares them
  SharedNodeRecords records(options.maxNodes);  // likewise: every node writes its own
  shareNodeRecords(&records);
  Listener listener(options, modulePath, ListenerShared{shared.counters(), &records});
  if (std::optional<int> status = listener.start()) return *status;
  listener.serveUntilStopped();
  listener.log().line("going down");
  listener.shutDown();
  listener.log().line("stopped");
  return 0;
}

}  // namespace quorvex
