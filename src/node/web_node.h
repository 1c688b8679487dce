// A node for a caller in a web browser: the child process that serves one browser
// connection, its page's files and, once it is a WebSocket, the caller's visit.
#pragma once

#include <string>

#include "log/call_log.h"
#include "node/node.h"
#include "node/node_settings.h"
#include "web/web_config.h"
#include "web/web_connection.h"

namespace quorvex {

/// The page's settings from the node's, with the TLS settings (or none).
WebConfig webConfigFor(const NodeSettings& settings, std::shared_ptr<WebTls> tls = nullptr);

/// Serves the browser connection on socket fd, asking the listener for a node over
/// requestFd once it becomes a WebSocket caller, over TLS with tls; the node's exit status
/// (kNodeNoVisit when it never reached the bulletins, or never became a caller).
int runWebNode(int fd, int requestFd, const WebArrival& arrival, const NodeSettings& settings,
               CallLog& log, const NodeShares& shares, std::shared_ptr<WebTls> tls);

}  // namespace quorvex
