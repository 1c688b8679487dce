#include "listener/watch_list.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "line/poll_timeout.h"

namespace quorvex {

bool WatchList::wait() {
  int timeout = wakeAt == Deadline::max() ? -1 : pollTimeout(wakeAt);
  return poll(fds.data(), fds.size(), timeout) >= 0 || errno == EINTR;
}

std::vector<int> WatchList::readable() const {
  std::vector<int> found;
  for (size_t i = kFixedSlots + ports; i < fds.size(); ++i) {
    if (fds[i].revents != 0) found.push_back(fds[i].fd);
  }
  return found;
}

WatchList watchListFor(const Listener& listener) {
  WatchList watch;
  watch.fds.resize(kFixedSlots);
  watch.fds[kSignalSlot] = {listener.wake[0], POLLIN, 0};
  watch.fds[kHealthSlot] = {listener.health, POLLIN, 0};
  watch.fds[kMetricsSlot] = {listener.metrics, POLLIN, 0};
  watch.fds[kControlSlot] = {listener.control, POLLIN, 0};
  for (const std::unique_ptr<ListeningPort>& port : listener.ports) {
    watch.fds.push_back({port->socket(), POLLIN, 0});
  }
  watch.ports = listener.ports.size();
  watch.wakeAt = listener.nextSpoolFlush;
  for (const std::unique_ptr<ListeningPort>& port : listener.ports) port->watch(watch);
  for (const PendingHeader& call : listener.pending) {
    // A header peeked at in part is looked at again a moment later, not at once.
    const bool later = call.peekAt > Clock::now();
    watch.fds.push_back({later ? -1 : call.fd, POLLIN, 0});
    watch.wakeAt =
        std::min(watch.wakeAt, later ? std::min(call.deadline, call.peekAt) : call.deadline);
  }
  for (const ControlConnection& connection : listener.controlConnections) {
    watch.fds.push_back(
        {connection.fd, static_cast<short>(connection.answered ? POLLOUT : POLLIN), 0});
    watch.wakeAt = std::min(watch.wakeAt, connection.deadline);
  }
  return watch;
}

}  // namespace quorvex
