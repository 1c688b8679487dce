// Telling a caller who cannot be served why, and hanging up.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <initializer_list>
#include <string>

#include "listener/listener_state.h"
#include "ssh/ssh_line.h"
#include "web/web_connection.h"

namespace quorvex {
namespace {

/// SSH callers being told at once that the board is busy (each takes a key exchange); more
/// are closed at once.
constexpr size_t kMostBusySsh = 16;
/// How long telling a busy SSH caller may take.
constexpr auto kBusySshTime = std::chrono::seconds(10);
/// Browsers being answered 503 in TLS at once (each takes a handshake), and how long each
/// may take; more are closed at once.
constexpr size_t kMostBusyTls = 16;
constexpr auto kBusyTlsTime = std::chrono::seconds(3);

}  // namespace

void turnAway(int fd, const char* text) {
  std::string bytes = std::string("\r\n") + text + "\r\n";
  [[maybe_unused]] ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  close(fd);
}

void Listener::turnAwayFrom(int fd, CallerPort port, const char* text) {
  if (port != CallerPort::Ssh) {
    turnAway(fd, text);
    return;
  }
  // A text before the SSH greeting is never shown: the client sees it only after a key
  // exchange, as the reason the connection ends.
  if (busySsh.size() >= kMostBusySsh) {
    close(fd);
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    closeInChild(fd);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) signal(signalNumber, SIG_DFL);
    turnAwaySshCaller(*ssh, fd, text, kBusySshTime);
    _exit(0);
  }
  close(fd);
  if (pid > 0) busySsh.push_back(pid);
}

void Listener::refuseWeb(int fd, std::string_view early) {
  if (!tls) {
    refuseWebConnection(fd);
    return;
  }
  // On a TLS port a word in plain text is garbage to the browser: the 503 goes in TLS, from
  // a process of its own, or the connection just ends.
  if (busyTls.size() >= kMostBusyTls) {
    hangUpWebConnection(fd);
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    closeInChild(fd);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) signal(signalNumber, SIG_DFL);
    refuseTlsConnection(*tls->server, fd, early, kBusyTlsTime);
    _exit(0);
  }
  if (pid < 0) {
    hangUpWebConnection(fd);
    return;
  }
  close(fd);
  busyTls.push_back(pid);
}

}  // namespace quorvex
