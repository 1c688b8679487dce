// Children that ended: nodes logged and counted with how their callers' visits ended, the
// listener's other children forgotten.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "listener/listener_state.h"
#include "node/node.h"
#include "node/node_endings.h"
#include "visit/board_counters.h"

namespace quorvex {
namespace {

/// Whole seconds from start until now, for the log.
long secondsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
}

/// How a node ended, for the log and the counters.
struct NodeEnd {
  int status;  // the node's exit status (NodeStatus), -1 for one killed without a known end
  long seconds;
  const char* how;
};

/// How node ended with waitStatus: its exit status; for a node killed, the ending it noted
/// before (its caller's real one), else a shutdown when killedAtShutdown, else a failure.
NodeEnd endOf(const SharedNodeEndings* endings, const Node& node, int waitStatus,
              bool killedAtShutdown) {
  if (WIFEXITED(waitStatus)) {
    int status = WEXITSTATUS(waitStatus);
    return {status, secondsSince(node.start), nodeEndName(status)};
  }
  std::optional<NodeEnding> noted =
      endings != nullptr ? endings->ending(node.number) : std::nullopt;
  if (noted) {
    long seconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(noted->at - node.start).count());
    return {noted->status, std::max(seconds, 0L), nodeEndName(noted->status)};
  }
  if (killedAtShutdown) return {kNodeShutdown, secondsSince(node.start), "shutdown"};
  return {-1, secondsSince(node.start), "failure"};
}

/// Counts the visit of a node that ended so, unless its caller never reached the bulletins.
void countVisit(BoardCounters* counters, const NodeEnd& end) {
  if (counters == nullptr) return;
  switch (end.status) {
    case kNodeNoVisit:
      return;
    case kNodeQuit:
      ++counters->visitsQuit;
      return;
    case kNodeHangup:
      ++counters->visitsHangup;
      return;
    case kNodeIdle:
      ++counters->visitsIdle;
      return;
    case kNodeShutdown:
      ++counters->visitsShutdown;
      return;
  }
  ++counters->visitsFailure;
}

}  // namespace

void Listener::noteEnd(const Node& node, int waitStatus, bool killedAtShutdown) {
  NodeEnd end = endOf(endings_, node, waitStatus, killedAtShutdown);
  countVisit(counters_, end);
  log_.disconnected(node.address, node.number, end.seconds, end.how);
}

int Listener::reapNodes() {
  int reaped = 0;
  for (;;) {
    int status = 0;
    pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return reaped;
    if (pid == spoolWriter_) {
      spoolWriter_ = -1;
      continue;
    }
    auto answer = std::find(metricsAnswers_.begin(), metricsAnswers_.end(), pid);
    if (answer != metricsAnswers_.end()) {
      metricsAnswers_.erase(answer);
      continue;
    }
    Node node = table_.remove(pid);
    if (node.number == 0) {
      // One of a port's own processes (one turning a caller away, one not yet a node's).
      for (const std::unique_ptr<ListeningPort>& port : ports_) {
        if (port->childEnded(*this, pid)) break;
      }
      continue;
    }
    ++reaped;
    if (records_ != nullptr) {
      records_->close(node.number);
      if (table_.busy() == 0) records_->noneInUse();
    }
    noteEnd(node, status);
  }
}

}  // namespace quorvex
