#include "line/socket_line.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "line/poll_timeout.h"

namespace quorvex {
namespace {

enum class Wait { Ready, Timeout, Interrupted };

/// Waits until fd is ready for events (what happened in revents) or deadline passes.
Wait waitFor(int fd, short events, Deadline deadline, short& revents) {
  pollfd entry{fd, events, 0};
  int ready = poll(&entry, 1, pollTimeout(deadline));
  if (ready < 0 && errno == EINTR) return Wait::Interrupted;
  if (ready == 0) return Wait::Timeout;
  revents = ready > 0 ? entry.revents : short(POLLERR);
  return Wait::Ready;
}

}  // namespace

ReadStatus SocketLine::read(std::string& into, Deadline deadline) {
  if (gone_) return ReadStatus::Closed;
  for (;;) {
    short revents = 0;
    // A signal ends the wait early, so the caller can look at why it came (a shutdown).
    if (waitFor(fd_, POLLIN, deadline, revents) != Wait::Ready) return ReadStatus::Timeout;
    char buffer[4096];
    // MSG_DONTWAIT rather than O_NONBLOCK: the socket's flags belong to whoever opened it.
    ssize_t got = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      into.append(buffer, static_cast<size_t>(got));
      return ReadStatus::Data;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (Clock::now() >= deadline) return ReadStatus::Timeout;
      continue;
    }
    gone_ = true;  // end of stream, a reset, or a descriptor that is no socket
    return ReadStatus::Closed;
  }
}

bool SocketLine::write(std::string_view bytes) {
  if (gone_) return false;
  Deadline stalled = Clock::now() + stallLimit_;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a caller gone mid-write is a hangup to report, not a SIGPIPE.
    ssize_t put = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put > 0) {
      bytes.remove_prefix(static_cast<size_t>(put));
      stalled = Clock::now() + stallLimit_;
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      short revents = 0;
      Wait wait = waitFor(fd_, POLLOUT, stalled, revents);
      if (wait == Wait::Timeout) break;  // the caller stopped reading
      if (wait == Wait::Ready && !(revents & POLLOUT) &&
          (revents & (POLLERR | POLLHUP | POLLNVAL))) {
        break;
      }
      continue;
    }
    break;
  }
  if (!bytes.empty()) gone_ = true;
  return !gone_;
}

}  // namespace quorvex
