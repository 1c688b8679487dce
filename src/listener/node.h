// One node of the board: the child process that serves one telnet caller from the first
// negotiation to the hangup.
#pragma once

#include <string>

#include "listener/call_log.h"
#include "standin/call.h"
#include "standin/host_options.h"

namespace quorvex {

/// Exit statuses of a node process, read back by the listener for its log.
enum NodeStatus {
  kNodeQuit = 0,
  kNodeFailure = 1,
  kNodeFailureMessage = 10,
  kNodeHangup = 11,
  kNodeIdle = 12,
  kNodeShutdown = 13,
  kNodeNoVisit = 14,  // the caller went before reaching the bulletins
};

/// The exit status for how a call ended.
int nodeStatus(CallEnd end);
/// The log's word for a node's exit status.
const char* nodeEndName(int status);

/// Serves the caller from address on socket fd as node number; the node's exit status. The
/// caller's settings come from options, the module's path is modulePath; early holds what
/// the caller sent before the node began (after a balancer's header).
int runTelnetNode(int fd, int number, const std::string& address, const HostOptions& options,
                  const std::string& modulePath, CallLog& log, const std::string& early = {});

}  // namespace quorvex
