#include "listener/watch_list.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "line/poll_timeout.h"
#include "listener/listener_state.h"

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

WatchList Listener::watchList() const {
  WatchList watch;
  watch.fds.resize(kFixedSlots);
  watch.fds[kSignalSlot] = {wake_[0], POLLIN, 0};
  watch.fds[kHealthSlot] = {health_, POLLIN, 0};
  watch.fds[kMetricsSlot] = {metrics_, POLLIN, 0};
  watch.fds[kControlSlot] = {control_, POLLIN, 0};
  for (const std::unique_ptr<ListeningPort>& port : ports_) {
    watch.fds.push_back({port->socket(), POLLIN, 0});
  }
  watch.ports = ports_.size();
  watch.wakeAt = nextSpoolFlush_;
  for (const std::unique_ptr<ListeningPort>& port : ports_) port->watch(watch);
  for (const PendingHeader& call : pending_) {
    // A header peeked at in part is looked at again a moment later, not at once.
    const bool later = call.peekAt > Clock::now();
    watch.fds.push_back({later ? -1 : call.fd, POLLIN, 0});
    watch.wakeAt =
        std::min(watch.wakeAt, later ? std::min(call.deadline, call.peekAt) : call.deadline);
  }
  for (const ControlConnection& connection : controlConnections_) {
    watch.fds.push_back(
        {connection.fd, static_cast<short>(connection.answered ? POLLOUT : POLLIN), 0});
    watch.wakeAt = std::min(watch.wakeAt, connection.deadline);
  }
  return watch;
}

}  // namespace quorvex
