// One node of the board: the child process that serves one caller, over telnet or from a
// web browser, from the first byte to the hangup.
#pragma once

#include <functional>
#include <string>

#include "caller/line_caller.h"
#include "line/line.h"
#include "log/call_log.h"
#include "login/account_settings.h"
#include "node/node_endings.h"
#include "node/node_records.h"
#include "node/node_settings.h"
#include "visit/board_counters.h"
#include "visit/run_visit.h"
#include "visit/visit_settings.h"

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

/// The board going down asks the node to tell its caller and end: SIGTERM and SIGINT set the
/// flag every node's visit watches, which this gives.
const volatile sig_atomic_t* listenForShutdown();

class AccountSession;

/// What the listener shares with each of its nodes, each mapped from the descriptor it was
/// handed (any may be missing: then that is not kept).
struct NodeShares {
  BoardCounters* counters = nullptr;     // logins and downloads counted
  SharedNodeRecords* records = nullptr;  // the sysop's view of the node, and his orders
  SharedNodeEndings* endings = nullptr;  // how the call ended, as the node saw it
};

/// Who the node serves and how: what both forms of the node share for one visit.
struct NodeVisit {
  int number = 0;
  std::string address;
  bool cp437 = false;  // the caller's terminal reads code page 437 rather than UTF-8
  /// How a sent file reaches the caller, made once the caller is on the line and logged in
  /// (handle empty without accounts).
  std::function<FileSender(LineCaller& caller, const std::string& handle)> fileSender;
  /// With --users: the caller's account session when the form began it (SSH logs in before
  /// the session); otherwise the visit makes its own.
  AccountSession* account = nullptr;
  NodeShares shares;
};

/// The caller's whole visit on line: the colour question, the login with --users, the module
/// and its trace; the node's exit status.
int runNodeVisit(Line& line, const NodeVisit& visit, const NodeSettings& settings, CallLog& log);

/// Serves the caller from address on socket fd as node number; the node's exit status. The
/// caller's settings come from settings; early holds what the caller sent before the node
/// began (after a balancer's header).
int runTelnetNode(int fd, int number, const std::string& address, const NodeSettings& settings,
                  CallLog& log, const NodeShares& shares, const std::string& early = {});

}  // namespace quorvex
