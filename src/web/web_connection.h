// One browser connection, served in its own process: the page's fixed files, or a WebSocket
// that becomes a caller on a node.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "web/web_config.h"
#include "web/web_socket_line.h"

namespace quorvex {

/// Who opened a call from a browser.
struct WebCaller {
  std::string address;  // the peer, or the address a trusted proxy forwarded
};

/// A node for a caller, or why there is none.
struct NodeGrant {
  int node = 0;         // the node's number; 0 when refused
  std::string refusal;  // shown in the caller's terminal when refused (e.g. the busy text)
};

/// What the node does with a browser caller.
struct WebHandlers {
  /// Told once, when the connection's first complete request head has come (after the TLS
  /// handshake, over TLS).
  std::function<void()> headCame;
  /// Asked once, when the connection has become a WebSocket caller.
  std::function<NodeGrant(const WebCaller&)> grant;
  /// The caller's visit on the granted node; the call is closed when it returns.
  std::function<void(WebSocketLine&, const WebCaller&, int node)> visit;
};

/// How a connection ended, for the log.
enum class WebOutcome {
  Gone,        // closed before a complete request
  Served,      // fixed files answered until the browser closed or went quiet
  TimedOut,    // no complete request head in time
  BadRequest,  // malformed, oversized or unsupported: answered with an error and closed
  Refused,     // a WebSocket handshake from a page of another origin: 403
  Busy,        // a WebSocket caller without a node: the refusal was shown
  Visited,     // a WebSocket caller's visit ran on a node
};

/// The outcome's word for the log: gone, served, timeout, bad-request, refused, busy, visited.
const char* webOutcomeName(WebOutcome outcome);

/// What the listener learned of a connection before handing it over: behind a balancer that
/// sends a PROXY header, the header names the peer and may arrive with the first request's start.
struct WebArrival {
  std::string peer;   // the peer as the header named it; empty: the socket's own peer
  std::string early;  // bytes read after the header, before the connection was handed over
};

/// Serves the connected socket fd (taking it over and closing it) until the browser is done
/// or the call ends. Meant for a child process of the listener, one per connection.
WebOutcome serveWebConnection(int fd, const WebConfig& config, const WebHandlers& handlers,
                              const WebArrival& arrival = {});

/// Answers fd with a short 503 in plain text and closes it, without ever blocking: for the
/// listener itself when too many connections are waiting for their requests.
void refuseWebConnection(int fd);
/// Closes fd without an answer and without ever blocking, so that the browser sees the
/// connection end rather than reset.
void hangUpWebConnection(int fd);
/// The 503 in TLS on fd (bytes read from it before in early): the handshake, the request, the
/// answer, all within time; a failed handshake closes fd without a word. Blocks up to time:
/// for a short-lived process of the listener's.
void refuseTlsConnection(TlsServer& server, int fd, std::string_view early,
                         std::chrono::milliseconds time);

}  // namespace quorvex
