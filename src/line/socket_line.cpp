#include "line/socket_line.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace quorvex {
namespace {

/// Milliseconds from now to deadline for poll(), rounded up so a wait never ends early
/// and spins; 0 once it has passed.
int pollTimeout(Deadline deadline) {
  auto now = Clock::now();
  if (deadline <= now) return 0;  // compared first: subtracting a far past would overflow
  auto left = deadline - now;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(ms);
}

/// Waits until fd is ready for events or deadline passes; false on timeout. Interrupted
/// waits carry on: the deadline, not a signal, ends them.
bool waitFor(int fd, short events, Deadline deadline, short& happened) {
  for (;;) {
    pollfd entry{fd, events, 0};
    int ready = poll(&entry, 1, pollTimeout(deadline));
    if (ready > 0) {
      happened = entry.revents;
      return true;
    }
    if (ready == 0) return false;
    if (errno != EINTR) {
      happened = POLLERR;
      return true;
    }
  }
}

}  // namespace

ReadStatus SocketLine::read(std::string& into, Deadline deadline) {
  if (gone) return ReadStatus::Closed;
  for (;;) {
    short happened = 0;
    if (!waitFor(fd, POLLIN, deadline, happened)) return ReadStatus::Timeout;
    char buffer[4096];
    // MSG_DONTWAIT rather than O_NONBLOCK: the socket's flags belong to whoever opened it.
    ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      into.append(buffer, static_cast<size_t>(got));
      return ReadStatus::Data;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (Clock::now() >= deadline) return ReadStatus::Timeout;
      continue;
    }
    gone = true;  // end of stream, a reset, or a descriptor that is no socket
    return ReadStatus::Closed;
  }
}

bool SocketLine::write(std::string_view bytes) {
  if (gone) return false;
  Deadline stalled = Clock::now() + stallLimit;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a caller gone mid-write is a hangup to report, not a SIGPIPE.
    ssize_t put = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put > 0) {
      bytes.remove_prefix(static_cast<size_t>(put));
      stalled = Clock::now() + stallLimit;
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      short happened = 0;
      if (!waitFor(fd, POLLOUT, stalled, happened)) break;  // the caller stopped reading
      if ((happened & (POLLERR | POLLHUP | POLLNVAL)) && !(happened & POLLOUT)) break;
      continue;
    }
    break;
  }
  if (!bytes.empty()) gone = true;
  return !gone;
}

}  // namespace quorvex
