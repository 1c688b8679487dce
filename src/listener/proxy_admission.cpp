// Callers through a balancer: the PROXY header read (or peeked at, as the port's row says)
// before the caller is served as the address it names.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "listener/listener_state.h"
#include "proxy/proxy_address.h"
#include "web/caller_address.h"

namespace quorvex {
namespace {

/// How long a balancer has for the PROXY header of a connection.
constexpr auto kProxyHeaderWait = std::chrono::seconds(5);
/// Connections still owing their header at once; more are closed.
constexpr size_t kMostPendingHeaders = 256;
/// How long a header read in part waits before its socket is looked at again: a header only
/// peeked at leaves the socket readable until it is whole.
constexpr auto kPeekAgain = std::chrono::milliseconds(10);

/// True when address is one of allowed, or loopback when allowed is empty.
bool permittedBalancer(const std::string& address, const std::vector<std::string>& allowed) {
  if (allowed.empty()) return address.starts_with("127.") || address == "::1";
  return std::any_of(allowed.begin(), allowed.end(),
                     [&](const std::string& entry) { return normalAddress(entry) == address; });
}

}  // namespace

void Listener::awaitHeader(int fd, const std::string& balancer, ListeningPort& port) {
  if (!permittedBalancer(balancer, settings_.proxyFrom)) {
    log_.callerLine({0, balancer}, "refused: not a balancer allowed to send a PROXY header");
    close(fd);
  } else if (pending_.size() >= kMostPendingHeaders) {
    log_.callerLine({0, balancer}, "refused: too many connections owe their PROXY header");
    close(fd);
  } else {
    pending_.push_back(PendingHeader{fd, balancer, Clock::now() + kProxyHeaderWait, {}, &port});
  }
}

bool Listener::peekHeader(PendingHeader& call) {
  char buffer[kMaxProxyHeaderBytes];
  ssize_t got = recv(call.fd, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return false;
  if (got < 0) return true;
  ProxyHeaderReader fresh;
  const ProxyReading& reading = fresh.feed(std::string_view(buffer, static_cast<size_t>(got)));
  if (reading.status == ProxyStatus::NeedMore) {
    call.peekAt = Clock::now() + kPeekAgain;
    return true;
  }
  if (reading.status == ProxyStatus::Done) {
    // Takes exactly the header, which is there whole: only the caller's bytes stay.
    size_t used = reading.used;
    while (used > 0) {
      ssize_t taken = recv(call.fd, buffer, used, MSG_DONTWAIT);
      if (taken <= 0) return false;
      used -= static_cast<size_t>(taken);
    }
  }
  call.reader = std::move(fresh);
  return true;
}

bool Listener::receiveHeader(PendingHeader& call) {
  if (call.port->row().header == HeaderRead::Peeked) return peekHeader(call);
  char buffer[1024];
  ssize_t got = recv(call.fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (got > 0) {
    call.reader.feed(std::string_view(buffer, static_cast<size_t>(got)));
    return true;
  }
  return got != 0 && (errno == EAGAIN || errno == EINTR);
}

void Listener::readPendingHeaders(const std::vector<int>& readable) {
  for (size_t i = 0; i < pending_.size();) {
    PendingHeader& call = pending_[i];
    const bool arrived = std::find(readable.begin(), readable.end(), call.fd) != readable.end();
    const bool gone = arrived && !receiveHeader(call);
    if (call.reader.reading().status == ProxyStatus::NeedMore &&
        (gone || Clock::now() >= call.deadline)) {
      call.reader.finish();
    }
    if (call.reader.reading().status == ProxyStatus::NeedMore) {
      ++i;
      continue;
    }
    admitAfterHeader(call);
    pending_.erase(pending_.begin() + static_cast<long>(i));
  }
}

void Listener::admitAfterHeader(PendingHeader& call) {
  const ProxyReading& reading = call.reader.reading();
  if (reading.status == ProxyStatus::Invalid) {
    log_.callerLine({0, call.balancer}, "refused: " + boardText(reading.reason));
    close(call.fd);
    return;
  }
  if (reading.origin == ProxyOrigin::Local) {
    close(call.fd);  // the balancer's own check of the port, not a caller
    return;
  }
  std::string address =
      reading.origin == ProxyOrigin::Relayed ? formatAddress(reading.source) : call.balancer;
  // A header peeked at leaves the caller's bytes on the socket, for the node to read.
  const bool peeked = call.port->row().header == HeaderRead::Peeked;
  call.port->arrive(*this, call.fd, address, peeked ? std::string_view() : call.reader.rest());
}

}  // namespace quorvex
