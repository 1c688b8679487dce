/*
 * Carries one request to a running board over a Unix socket and turns the outcome into a
 * ControlReply. The request line goes out whole, then the answer is gathered until the board
 * closes its end, and only then is its first word read. The socket is non-blocking, so sending and
 * receiving both wait in poll, under one shared deadline.
 */
#include "listener/control_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "line/poll_timeout.h"

namespace quorvex {
namespace {

/// How long the whole exchange may take: the board answers from its poll loop at once.
constexpr auto kAnswerWait = std::chrono::seconds(5);
/// The longest answer taken (who on a board of 10,000 nodes fits).
constexpr size_t kLongestAnswer = 4 << 20;

/// Waits until fd is ready for events or deadline; false past it.
bool awaitReady(int fd, short events, Deadline deadline) {
  for (;;) {
    // Worked out anew each round, so signals that interrupt poll cannot stretch the wait.
    int wait = pollTimeout(deadline);
    if (wait == 0) return false;
    pollfd ready{fd, events, 0};
    int got = poll(&ready, 1, wait);
    if (got < 0 && errno == EINTR) continue;
    // An error or hangup also counts as ready; the send or recv that follows tells which.
    return got > 0;
  }
}

}  // namespace

std::string controlSocketPath(const std::string& boardDirectory) {
  std::string path = boardDirectory;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + "control";
}

ControlReply askRunningBoard(const std::string& boardDirectory, const std::string& request) {
  ControlReply reply;
  const std::string path = controlSocketPath(boardDirectory);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating zero must fit too, so a path exactly as long as sun_path is refused.
  if (path.size() >= sizeof address.sun_path) {
    reply.why = "the board folder's path is too long for its control socket: " + path;
    return reply;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    reply.why = std::string("cannot make a socket: ") + std::strerror(errno);
    return reply;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // Kept before close, which may change errno.
    int error = errno;
    close(fd);
    reply.why =
        error == ENOENT || error == ECONNREFUSED
            ? "no board is running in " + boardDirectory
            : "cannot reach the board's control socket " + path + ": " + std::strerror(error);
    return reply;
  }
  Deadline deadline = Clock::now() + kAnswerWait;
  std::string out = request + "\n";
  std::string answer;
  bool whole = false;
  while (!out.empty() && awaitReady(fd, POLLOUT, deadline)) {
    ssize_t sent = send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno != EINTR && errno != EAGAIN) break;
    if (sent > 0) out.erase(0, static_cast<size_t>(sent));
  }
  // A request not fully sent skips this loop, leaving whole false.
  while (out.empty() && answer.size() <= kLongestAnswer && awaitReady(fd, POLLIN, deadline)) {
    char buffer[4096];
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got == 0) {
      // Only the board's close proves the answer complete; a timeout, error or overlong answer is
      // reported as none.
      whole = true;
      break;
    }
    if (got < 0 && errno != EINTR && errno != EAGAIN) break;
    if (got > 0) answer.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  if (!whole) {
    reply.why = "the board running in " + boardDirectory + " did not answer";
    return reply;
  }
  reply.reached = true;
  // "ok\nSent to 1 node.\n" gives the body "Sent to 1 node.\n"; "error no caller is on node 3\n"
  // loses its prefix and line break.
  if (answer.starts_with("ok\n")) {
    reply.ok = true;
    reply.body = answer.substr(3);
  } else if (answer.starts_with("error ")) {
    reply.body = answer.substr(6);
    while (!reply.body.empty() && reply.body.back() == '\n') reply.body.pop_back();
  } else {
    reply.body = "the board gave an answer this program does not read";
  }
  return reply;
}

}  // namespace quorvex
