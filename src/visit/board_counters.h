// What the board's metrics count, shared by the listener and its node processes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace quorvex {

/// Lives in memory shared across fork, so nodes count what only they see.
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

/// The board's counters in memory shared with every process forked while they live: the
/// listener makes them and hands them to its nodes.
class SharedBoardCounters {
 public:
  SharedBoardCounters();
  ~SharedBoardCounters();
  SharedBoardCounters(const SharedBoardCounters&) = delete;
  SharedBoardCounters& operator=(const SharedBoardCounters&) = delete;

  /// The counters; nullptr when no shared memory could be had.
  BoardCounters* counters() const { return counters_; }

 private:
  BoardCounters* counters_ = nullptr;
};

/// The Prometheus text format of the counters and the node gauges.
std::string metricsText(const BoardCounters& counters, int busyNodes, int freeNodes);

}  // namespace quorvex
