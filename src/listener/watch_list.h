// What one turn of the listener's poll loop waits for, each fixed descriptor at a named
// place, and until when.
#pragma once

#include <poll.h>

#include <cstddef>
#include <vector>

#include "line/line.h"
#include "listener/listener_state.h"

namespace quorvex {

/// The fixed places in the list of descriptors; the pending browser processes' ends, the
/// connections owing a PROXY header and the control connections follow them, in that order.
enum PollSlot : size_t {
  kTelnetSlot,
  kSignalSlot,
  kHealthSlot,
  kMetricsSlot,
  kWebSlot,
  kSshSlot,
  kControlSlot,
  kFixedSlots
};

struct WatchList {
  std::vector<pollfd> fds;
  Deadline wakeAt = Deadline::max();  // the soonest deadline among those waited for

  /// Waits on fds up to wakeAt; false when poll() failed for a reason other than a signal.
  bool wait();
  /// True when the descriptor at slot can be read.
  bool ready(PollSlot slot) const { return (fds[slot].revents & POLLIN) != 0; }
  /// The descriptors beyond the fixed places with anything to say.
  std::vector<int> readable() const;
};

/// This turn's descriptors and the soonest of its deadlines: the spool's next flush, the
/// first browser connection waiting its turn, each PROXY header's (or the next look at one
/// peeked at in part).
WatchList watchListFor(const Listener& listener);

}  // namespace quorvex
