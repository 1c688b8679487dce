// What the web listener's options say about serving one browser connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "web/web_tls.h"

namespace quorvex {

struct WebConfig {
  /// Shown on the page and in its title (--board-name).
  std::string boardName = "Quorvex";
  /// One more origin whose pages may open a call, e.g. "https://bbs.example.org" (--web-origin).
  std::string origin;
  /// Peers whose X-Forwarded-For names the caller's address (--trusted-proxy).
  std::vector<std::string> trustedProxies;
  /// How long the TLS handshake and the first request head together may take to arrive, and
  /// a WebSocket handshake: short, since a browser sends its request at once and a
  /// connection that sends none holds a process.
  std::chrono::milliseconds headTimeout{3000};
  /// How long a kept-alive connection may wait for its next request: the page asks for its
  /// few files at once.
  std::chrono::milliseconds keepAliveIdle{2000};
  /// The largest request head accepted, in bytes.
  std::size_t headLimit = 8 * 1024;
  /// The largest message a caller may send; a larger one ends the call.
  std::size_t messageLimit = 64 * 1024;
  /// How long a write to a WebSocket caller may make no progress before the caller counts as
  /// gone.
  std::chrono::milliseconds writeStall{60000};
  /// The same for an answer with one of the page's small files.
  std::chrono::milliseconds fileWriteStall{5000};
  /// Requests served on one kept-alive connection before it is closed: the page has a few.
  int requestsPerConnection = 10;
  /// With --tls-cert and --tls-key: every connection speaks TLS first.
  std::shared_ptr<WebTls> tls;
};

}  // namespace quorvex
