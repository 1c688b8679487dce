#include "web/web_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace quorvex::testing {

constexpr std::chrono::seconds kBound(10);

WebTestServer::WebTestServer(WebConfig config, WebHandlers handlers)
    : config_(std::move(config)), handlers_(std::move(handlers)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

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
      if (outcomes_.size() >= count || std::chrono::steady_clock::now() > until) return outcomes_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace quorvex::testing
