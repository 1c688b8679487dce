/*
 * Carries a caller's bytes over two descriptors, waiting with poll for input and writing until
 * everything is sent. Both directions share gone_: once end of input or a hard error sets it,
 * reads return Closed and writes false.
 */
#include "line/fd_line.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "line/poll_timeout.h"

namespace quorvex {

ReadStatus FdLine::read(std::string& into, Deadline deadline) {
  if (gone_) return ReadStatus::Closed;
  for (;;) {
    pollfd readable{inFd_, POLLIN, 0};
    int ready = poll(&readable, 1, pollTimeout(deadline));
    // A signal ends the wait early, so the caller can look at why it came.
    if (ready < 0 && errno == EINTR) return ReadStatus::Timeout;
    if (ready == 0) {
      // pollTimeout caps a single wait at kLongestPollWait, so poll can return 0 before a far
      // deadline; only the clock decides.
      if (Clock::now() >= deadline) return ReadStatus::Timeout;
      continue;
    }
    char buffer[4096];
    ssize_t got = ::read(inFd_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      gone_ = true;
      return ReadStatus::Closed;
    }
    into.append(buffer, static_cast<size_t>(got));
    return ReadStatus::Data;
  }
}

bool FdLine::write(std::string_view bytes) {
  while (!bytes.empty() && !gone_) {
    ssize_t written = ::write(outFd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      pollfd writable{outFd_, POLLOUT, 0};
      poll(&writable, 1, 1000);
      continue;
    }
    if (written <= 0)
      gone_ = true;
    else
      bytes.remove_prefix(static_cast<size_t>(written));
  }
  return !gone_;
}

WindowSize FdLine::windowSize() {
  winsize size{};
  // A terminal reporting fewer than 2 rows or columns, such as 0x0, gets the 80x24 default.
  if (ioctl(inFd_, TIOCGWINSZ, &size) != 0 || size.ws_row < 2 || size.ws_col < 2) return {};
  return {size.ws_col, size.ws_row};
}

}  // namespace quorvex
