// The caller's side of a download for tests: lrzsz's rz in a directory of its own, fed
// from the far end of the line's socket by a relay thread that can also misbehave on cue.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

namespace quorvex::testing {

struct ReceiverPlan {
  std::optional<size_t> hangUpAfter;     // close the far end once this many bytes came
  std::optional<size_t> terminateAfter;  // send rz SIGTERM (it cancels) once this many came
};

class ZmodemReceiver {
 public:
  /// Starts rz in directory and relays between it and farFd (which it then owns).
  ZmodemReceiver(int farFd, const std::string& directory, ReceiverPlan plan = {});
  ~ZmodemReceiver();
  ZmodemReceiver(const ZmodemReceiver&) = delete;
  ZmodemReceiver& operator=(const ZmodemReceiver&) = delete;

  /// Stops the relay and waits (10 s at most, then kills) for rz; true if it exited 0.
  bool finish();

  pid_t rz = -1;
  std::string error;  // why rz did not start

 private:
  void relay();

  int far;
  int rzSocket = -1;
  ReceiverPlan plan;
  std::atomic<bool> stopping{false};
  std::thread thread;
  std::optional<int> status;
};

/// True once /proc has no entry for pid, polling for at most 10 s.
bool processGone(pid_t pid);

}  // namespace quorvex::testing
