// The listener's poll loop: each turn waits for the listening sockets, the signal pipe, the
// ports' own processes and the headers on their way, until the soonest deadline.
#include "listener/listener.h"

#include <unistd.h>

#include <algorithm>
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
Listener::Listener(const ListenerSettings& settings, ListenerShared shared)
    : Listener(settings, shared, listeningPorts(settings)) {}

Listener::Listener(const ListenerSettings& settings, ListenerShared shared,
                   std::vector<std::unique_ptr<ListeningPort>> ports)
    : settings_(settings),
      ports_(std::move(ports)),
      table_(settings.maxNodes, settings.maxPerAddress),
      counters_(shared.counters),
      records_(shared.records),
      endings_(shared.endings),
      countersFd_(shared.countersFd) {
  // A spool left by visits while the database was down is written at start, then every 30
  // seconds while it holds any.
  if (settings.usersFile && settings.spoolFile) nextSpoolFlush_ = Clock::now();
}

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

void closeAllBut(std::initializer_list<int> keep) {
  std::vector<int> kept(keep.begin(), keep.end());
  std::sort(kept.begin(), kept.end());
  unsigned first = 3;
  for (int fd : kept) {
    if (fd < static_cast<int>(first)) continue;
    if (static_cast<unsigned>(fd) > first) close_range(first, static_cast<unsigned>(fd) - 1, 0);
    first = static_cast<unsigned>(fd) + 1;
  }
  close_range(first, ~0U, 0);
}

int runListener(const ListenerSettings& settings) {
  // Made before the first node starts and handed to each: every node counts in the counters,
  // writes its own record and notes how its call ended.
  SharedBoardCounters counters;
  SharedNodeRecords records(settings.maxNodes);
  SharedNodeEndings endings(settings.maxNodes);
  Listener listener(settings,
                    ListenerShared{counters.counters(), &records, &endings, counters.fd()});
  if (std::optional<int> status = listener.start()) return *status;
  listener.serveUntilStopped();
  listener.log().line("going down");
  listener.shutDown();
  listener.log().line("stopped");
  return 0;
}

}  // namespace quorvex
