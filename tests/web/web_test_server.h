// A private web server on a loopback port for one test.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/web_client.h"
#include "web/web_connection.h"

namespace quorvex::testing {

/// Serves each connection to a fresh 127.0.0.1 port with serveWebConnection on a thread of its
/// own (a browser opens several at once); stopped and joined whatever the test did.
class WebTestServer {
 public:
  WebTestServer(WebConfig config, WebHandlers handlers);
  ~WebTestServer();
  WebTestServer(const WebTestServer&) = delete;
  WebTestServer& operator=(const WebTestServer&) = delete;

  int port() const { return port_; }
  /// "127.0.0.1:PORT", what a browser sends as Host.
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  /// Waits (up to 10 s) until count connections have ended, and gives their outcomes.
  std::vector<WebOutcome> outcomes(std::size_t count);

 private:
  void serve();

  WebConfig config_;
  WebHandlers handlers_;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  std::mutex mutex_;
  std::vector<WebOutcome> outcomes_;
  std::vector<std::thread> connections_;
  std::thread thread_;
};

}  // namespace quorvex::testing
