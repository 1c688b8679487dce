// The control socket in the board folder: the sysop's commands to the running board (who
// is on, a hangup, a message), served from the poll loop without ever waiting on a client.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "listener/control_client.h"
#include "listener/listener_state.h"

namespace quorvex {
namespace {

/// Control connections served at once; more are closed at once.
constexpr size_t kMostControlConnections = 8;
/// The longest request line, its line break included; a longer one is refused.
constexpr size_t kLongestRequest = 1024;
/// How long a connection has to send its request and take its answer.
constexpr auto kControlDeadline = std::chrono::seconds(2);

/// The user id of the process at the other end of fd; -1 when the system does not say.
long peerUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return -1;
  return static_cast<long>(peer.uid);
}

/// True when a board already answers on the socket at address.
bool answering(const sockaddr_un& address) {
  int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  bool up = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return up;
}

}  // namespace

void Listener::openControlSocket() {
  if (!settings_.boardDirectory) return;
  const std::string path = controlSocketPath(*settings_.boardDirectory);
  auto warn = [&](const std::string& why) {
    log_.line("warning: no control socket (--who, --hangup, --send): " + boardText(why));
  };
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return warn("the path is too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  struct stat existing {};
  if (lstat(path.c_str(), &existing) == 0) {
    // Never someone else's file; a socket only when no board answers on it (one left by a
    // board that was killed).
    if (!S_ISSOCK(existing.st_mode)) return warn(path + " is there and is no socket");
    if (answering(address)) return warn("another board is running in this folder");
    unlink(path.c_str());
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return warn(std::strerror(errno));
  // Made 0600 from the start: nobody else may connect even before the chmod.
  mode_t before = umask(0177);
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int error = errno;
  umask(before);
  if (bound != 0 || chmod(path.c_str(), 0600) != 0 || listen(fd, 16) != 0) {
    if (bound != 0) errno = error;
    warn(path + ": " + std::strerror(errno));
    close(fd);
    if (bound == 0) unlink(path.c_str());
    return;
  }
  control_ = fd;
  controlPath_ = path;
}

void Listener::closeControlSocket() {
  for (const ControlConnection& connection : controlConnections_) close(connection.fd);
  controlConnections_.clear();
  if (control_ < 0) return;
  close(control_);
  control_ = -1;
  unlink(controlPath_.c_str());
}

void Listener::serveControl(bool incoming, const std::vector<int>& readable) {
  for (size_t i = 0; i < controlConnections_.size();) {
    ControlConnection& connection = controlConnections_[i];
    bool done = Clock::now() >= connection.deadline;
    if (!done && std::find(readable.begin(), readable.end(), connection.fd) != readable.end()) {
      if (!connection.answered) {
        char buffer[kLongestRequest];
        ssize_t got = recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) done = true;
        if (got > 0) connection.request.append(buffer, static_cast<size_t>(got));
        size_t end = connection.request.find('\n');
        if (end != std::string::npos) {
          connection.answer = answerControl(std::string_view(connection.request).substr(0, end));
          connection.answered = true;
        } else if (connection.request.size() >= kLongestRequest) {
          connection.answer = "error the request is longer than 1024 bytes\n";
          connection.answered = true;
        }
      } else {
        ssize_t sent = send(connection.fd, connection.answer.data(), connection.answer.size(),
                            MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0 && errno != EAGAIN && errno != EINTR) done = true;
        if (sent > 0) connection.answer.erase(0, static_cast<size_t>(sent));
        if (connection.answer.empty()) done = true;
      }
    }
    if (done) {
      close(connection.fd);
      controlConnections_.erase(controlConnections_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  if (!incoming) return;
  for (;;) {
    int fd = accept4(control_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The socket's mode keeps others out already; this holds even if someone changed it.
    long user = peerUser(fd);
    if (user != 0 && user != static_cast<long>(geteuid())) {
      log_.line("refused a control connection from user id " + boardText(user));
      close(fd);
      continue;
    }
    if (controlConnections_.size() >= kMostControlConnections) {
      close(fd);
      continue;
    }
    controlConnections_.push_back(ControlConnection{fd, {}, {}, Clock::now() + kControlDeadline});
  }
}

}  // namespace quorvex
