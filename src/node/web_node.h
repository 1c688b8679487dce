// A node for a caller in a web browser: the child process that serves one browser
// connection, its page's files and, once it is a WebSocket, the caller's visit.
#pragma once

#include <string>

#include "log/call_log.h"
#include "options/host_options.h"
#include "visit/board_counters.h"
#include "web/web_config.h"
#include "web/web_connection.h"

namespace quorvex {

/// The page's settings from the host options, with the listener's TLS settings (or none).
WebConfig webConfigFor(const HostOptions& options, std::shared_ptr<WebTls> tls = nullptr);

/// Serves the browser connection on socket fd, asking the listener for a node over
/// requestFd once it becomes a WebSocket caller, over TLS with tls; the node's exit status
/// (kNodeNoVisit when it never reached the bulletins, or never became a caller). Its
/// logins and downloads are counted in counters (none: not counted).
int runWebNode(int fd, int requestFd, const WebArrival& arrival, const HostOptions& options,
               const std::string& modulePath, CallLog& log, BoardCounters* counters,
               std::shared_ptr<WebTls> tls);

}  // namespace quorvex
