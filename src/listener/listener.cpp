// The listener's poll loop: each turn waits for the listening sockets, the signal pipe, the
// pending browser processes and the headers on their way, until the soonest deadline.
#include "listener/listener.h"

#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <vector>

#include "listener/listener_state.h"
#include "listener/signal_pipe.h"
#include "listener/watch_list.h"
#include "visit/board_counters.h"

namespace quorvex {
namespace {

/// Serves what one turn's wait found: node requests, new callers, waiting browser
/// connections, checks, metrics and headers.
void serveTurn(Listener& listener, const WatchList& watch) {
  std::vector<int> readable = watch.readable();
  // Asks first: a pending browser process leaves the count before new ones are taken.
  if (!listener.webPending.empty()) listener.answerNodeRequests(readable);
  if (watch.ready(kTelnetSlot)) listener.acceptCallers(listener.listening, CallerPort::Telnet);
  if (watch.ready(kWebSlot)) listener.acceptCallers(listener.webListening, CallerPort::Web);
  if (watch.ready(kSshSlot)) listener.acceptCallers(listener.sshListening, CallerPort::Ssh);
  if (!listener.webWaiting.empty()) listener.serveWaitingWeb();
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

void Listener::closeInChild(int keep) {
  for (int fd :
       {listening, webListening, sshListening, health, metrics, control, wake[0], wake[1]}) {
    if (fd >= 0) close(fd);
  }
  for (const PendingHeader& call : pending) {
    if (call.fd != keep) close(call.fd);
  }
  for (const PendingWeb& web : webPending) close(web.request);
  for (const WaitingWeb& web : webWaiting) {
    if (web.fd != keep) close(web.fd);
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
