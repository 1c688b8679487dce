/*
 * Accepts loopback connections on one thread and serves each on a thread of its own, gathering how
 * each ended under a mutex. The test reads these results by polling until enough have come or ten
 * seconds are over. A pipe wakes the accepting thread when the server is to stop.
 */
#include "web/web_test_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "support/loopback.h"

namespace quorvex::testing {

constexpr std::chrono::seconds kBound(10);

WebTestServer::WebTestServer(WebConfig config, WebHandlers handlers)
    : config_(std::move(config)), handlers_(std::move(handlers)) {
  listener_ = bindLoopback(port_, 16);
  if (listener_ < 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  thread_ = std::thread([this] { serve(); });
}

// Closing the pipe's write end wakes the poll. The accepting thread is joined first, because it
// adds to connections_; only then can that list be walked.
WebTestServer::~WebTestServer() {
  ::close(stopPipe_[1]);
  thread_.join();
  for (std::thread& connection : connections_) connection.join();
  ::close(stopPipe_[0]);
  ::close(listener_);
}

void WebTestServer::serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) return;
    if (fds[1].revents) return;
    int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    connections_.emplace_back([this, connection] {
      WebOutcome outcome = serveWebConnection(connection, config_, handlers_);
      std::lock_guard lock(mutex_);
      outcomes_.push_back(outcome);
    });
  }
}

std::vector<WebOutcome> WebTestServer::outcomes(std::size_t count) {
  auto until = std::chrono::steady_clock::now() + kBound;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      // On timeout it returns what there is, so the caller's comparison fails instead of hanging.
      if (outcomes_.size() >= count || std::chrono::steady_clock::now() > until) return outcomes_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace quorvex::testing
