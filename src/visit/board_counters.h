// What the board's metrics count, shared by the listener and its node processes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "visit/shared_memory.h"

namespace quorvex {

/// Lives in memory shared with the nodes, so they count what only they see.
struct BoardCounters {
  std::atomic<uint64_t> downloads{0};
  std::atomic<uint64_t> loginsAccepted{0};
  std::atomic<uint64_t> loginsRefused{0};
  std::atomic<uint64_t> databaseErrors{0};
  std::atomic<int64_t> spoolLength{0};
  // Visits (callers who reached the module) by how they ended; counted by the listener.
  std::atomic<uint64_t> visitsQuit{0};
  std::atomic<uint64_t> visitsHangup{0};
  std::atomic<uint64_t> visitsIdle{0};
  std::atomic<uint64_t> visitsShutdown{0};
  std::atomic<uint64_t> visitsFailure{0};
};

/// The board's counters in shared memory: the listener makes them and hands their
/// descriptor to each node, which maps them (a forked child shares them too).
class SharedBoardCounters {
 public:
  /// The listener's: fresh counters, all 0.
  SharedBoardCounters();
  /// A node's: the listener's counters on fd (taken over); nullptr when fd holds none.
  static std::unique_ptr<SharedBoardCounters> mapHanded(int fd);
  SharedBoardCounters(const SharedBoardCounters&) = delete;
  SharedBoardCounters& operator=(const SharedBoardCounters&) = delete;

  /// The counters; nullptr when no shared memory could be had.
  BoardCounters* counters() const { return static_cast<BoardCounters*>(memory_.data()); }
  /// The descriptor to hand to a node; -1 in a node.
  int fd() const { return memory_.fd(); }

 private:
  explicit SharedBoardCounters(SharedMemory memory) : memory_(std::move(memory)) {}

  SharedMemory memory_;
};

/// The Prometheus text format of the counters and the node gauges.
std::string metricsText(const BoardCounters& counters, int busyNodes, int freeNodes);

}  // namespace quorvex
