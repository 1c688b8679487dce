// What one turn of the listener's poll loop waits for, each fixed descriptor at a named
// place, and until when.
#pragma once

#include <poll.h>

#include <cstddef>
#include <vector>

#include "line/line.h"

namespace quorvex {

/// The fixed places in the list of descriptors. The listening sockets follow them, one per
/// row of the port table in its order; then the ports' own descriptors, the connections
/// owing a PROXY header and the control connections, in that order.
enum PollSlot : size_t { kSignalSlot, kHealthSlot, kMetricsSlot, kControlSlot, kFixedSlots };

struct WatchList {
  std::vector<pollfd> fds;
  Deadline wakeAt = Deadline::max();  // the soonest deadline among those waited for
  size_t ports = 0;                   // the listening sockets after the fixed places

  /// Waits on fds up to wakeAt; false when poll() failed for a reason other than a signal.
  bool wait();
  /// True when the descriptor at slot can be read.
  bool ready(PollSlot slot) const { return (fds[slot].revents & POLLIN) != 0; }
  /// True when the listening socket of the port in row can be read.
  bool portReady(size_t row) const { return (fds[kFixedSlots + row].revents & POLLIN) != 0; }
  /// The descriptors beyond the fixed places and the listening sockets with anything to say.
  std::vector<int> readable() const;
};

}  // namespace quorvex
