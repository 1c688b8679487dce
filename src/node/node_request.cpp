/*
 * Passes one note or ask from a web connection's child to the listener, and one grant or refusal
 * back, as whole messages on a sequenced-packet socket pair. A child's message starts with a tag
 * byte; the listener's starts with a four-byte node number in the machine's own byte order, with
 * refusal text after a zero. Reading failures, closed sockets and overlong messages turn into a
 * default ChildNote or NodeGrant, so callers have no separate error path. askListenerForNode joins
 * the child's two halves, sending the ask and then waiting for the grant.
 */
#include "node/node_request.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "line/poll_timeout.h"

namespace quorvex {
namespace {

constexpr char kAsk = 'A';
constexpr char kHeadCame = 'H';
constexpr std::size_t kLongestAddress = 64;  // an IPv6 address in text is at most 45
constexpr std::size_t kLongestRefusal = 1024;

// MSG_NOSIGNAL makes a closed peer come back as false instead of ending the process with SIGPIPE.
bool sendMessage(int fd, const std::string& message) {
  for (;;) {
    ssize_t sent = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(message.size())) return true;
    if (sent < 0 && errno == EINTR) continue;
    return false;
  }
}

/// One whole message, or nothing; a message longer than limit counts as nonsense.
std::optional<std::string> receiveMessage(int fd, std::size_t limit, int flags) {
  // The spare byte exposes an overlong message: with limit 65 the buffer is 66, so a longer
  // message reads as 66 and is refused rather than cut to fit.
  std::string message(limit + 1, '\0');
  for (;;) {
    ssize_t got = ::recv(fd, message.data(), message.size(), flags);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || static_cast<std::size_t>(got) > limit) return std::nullopt;
    message.resize(static_cast<std::size_t>(got));
    return message;
  }
}

}  // namespace

bool makeNodeRequestPair(int (&fds)[2]) {
  return ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0;
}

bool sendHeadCame(int fd) {
  return sendMessage(fd, std::string(1, kHeadCame));
}

bool sendNodeRequest(int fd, const std::string& address) {
  if (address.size() > kLongestAddress) return false;
  return sendMessage(fd, kAsk + address);
}

ChildNote readNodeRequest(int fd) {
  std::optional<std::string> message = receiveMessage(fd, 1 + kLongestAddress, MSG_DONTWAIT);
  if (!message || message->empty()) return {};
  if (*message == std::string(1, kHeadCame)) return {ChildNote::HeadCame, {}};
  if ((*message)[0] != kAsk) return {};
  return {ChildNote::Ask, message->substr(1)};
}

bool sendNodeGrant(int fd, const NodeGrant& grant) {
  std::uint32_t node = grant.node > 0 ? static_cast<std::uint32_t>(grant.node) : 0;
  std::string message(sizeof node, '\0');
  std::memcpy(message.data(), &node, sizeof node);
  if (node == 0) message += grant.refusal.substr(0, kLongestRefusal);
  return sendMessage(fd, message);
}

NodeGrant readNodeGrant(int fd, Deadline deadline) {
  for (;;) {
    // Worked out anew from the deadline on each pass, so an interrupted poll does not stretch the
    // wait.
    int wait = pollTimeout(deadline);
    if (wait == 0) return {};
    pollfd readable{fd, POLLIN, 0};
    int ready = ::poll(&readable, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    break;
  }
  std::optional<std::string> message =
      receiveMessage(fd, sizeof(std::uint32_t) + kLongestRefusal, MSG_DONTWAIT);
  if (!message || message->size() < sizeof(std::uint32_t)) return {};
  std::uint32_t node = 0;
  std::memcpy(&node, message->data(), sizeof node);
  NodeGrant grant;
  // Zero and numbers from 1,000,000 up count as a refusal, whose text is whatever follows the four
  // bytes.
  if (node > 0 && node < 1'000'000) {
    grant.node = static_cast<int>(node);
  } else {
    grant.refusal = message->substr(sizeof node);
  }
  return grant;
}

NodeGrant askListenerForNode(int fd, const WebCaller& caller) {
  if (!sendNodeRequest(fd, caller.address)) return {};
  // The listener answers from its accept loop at once; this bound only covers a stuck one.
  return readNodeGrant(fd, Clock::now() + std::chrono::seconds(10));
}

}  // namespace quorvex
