// The SSH port's row: the host key read or made at start, its node, and callers turned away
// over SSH by short-lived processes of their own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <initializer_list>

#include "listener/listener_state.h"
#include "listener/listening_ports.h"
#include "node/ssh_node.h"
#include "ssh/ssh_line.h"

namespace quorvex {
namespace {

/// SSH callers being told at once that the board is busy (each takes a key exchange); more
/// are closed at once.
constexpr size_t kMostBusySsh = 16;
/// How long telling a busy SSH caller may take.
constexpr auto kBusySshTime = std::chrono::seconds(10);

}  // namespace

std::optional<int> SshPort::prepare(Listener&) {
  if (!row().address) return std::nullopt;
  std::optional<std::string> keyPath = sshHostKeyPath(options_);
  if (!keyPath) {
    std::fprintf(stderr,
                 "quorvex: --listen-ssh needs --ssh-host-key FILE, or --users FILE to keep the "
                 "host key beside\nTry 'quorvex --help'.\n");
    return 2;
  }
  std::string error;
  server_ = openSshServer(*keyPath, error);
  if (!server_) {
    std::fprintf(stderr, "quorvex: --ssh-host-key: %s\n", error.c_str());
    return 1;
  }
  keyText_ = std::string(server_->keyMade() ? "made " : "") + "ssh host key " + *keyPath + " " +
             server_->fingerprint();
  return std::nullopt;
}

void SshPort::logServing(Listener& listener) {
  if (!keyText_.empty()) listener.log().line(boardText(keyText_));
}

void SshPort::turnAway(Listener& listener, int fd, const char* text) {
  // A text before the SSH greeting is never shown: the client sees it only after a key
  // exchange, as the reason the connection ends.
  if (busy_.size() >= kMostBusySsh) {
    close(fd);
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    listener.closeInChild(fd);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) signal(signalNumber, SIG_DFL);
    turnAwaySshCaller(*server_, fd, text, kBusySshTime);
    _exit(0);
  }
  close(fd);
  if (pid > 0) busy_.push_back(pid);
}

pid_t SshPort::startNode(Listener& listener, int fd, int number, const std::string& address,
                         std::string_view) {
  return listener.forkChild(fd, [&] {
    return runSshNode(fd, number, address, *server_, options_, listener.modulePath(),
                      listener.log(), listener.counters());
  });
}

bool SshPort::childEnded(Listener&, pid_t pid) {
  auto it = std::find(busy_.begin(), busy_.end(), pid);
  if (it == busy_.end()) return false;
  busy_.erase(it);
  return true;
}

void SshPort::stopTakingCallers() {
  closeSocket();
  for (pid_t pid : busy_) kill(pid, SIGKILL);
  for (pid_t pid : busy_) waitpid(pid, nullptr, 0);
  busy_.clear();
}

}  // namespace quorvex
