// The SSH port's row: the host key read or made at start, its node, and callers turned away
// over SSH by short-lived processes of their own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "listener/listener_state.h"
#include "listener/listening_ports.h"
#include "node/handed_bytes.h"
#include "node/ssh_node.h"
#include "ssh/ssh_host_key.h"
#include "ssh/ssh_server.h"

namespace quorvex {
namespace {

/// SSH callers being told at once that the board is busy (each takes a key exchange); more
/// are closed at once.
constexpr size_t kMostBusySsh = 16;

}  // namespace

std::optional<int> SshPort::prepare(Listener&) {
  if (!row().address) return std::nullopt;
  std::optional<std::string> keyPath = sshHostKeyPath(settings_.hostKey, settings_.usersFile);
  if (!keyPath) {
    std::fprintf(stderr,
                 "quorvex: --listen-ssh needs --ssh-host-key FILE, or --users FILE to keep the "
                 "host key beside\nTry 'quorvex --help'.\n");
    return 2;
  }
  std::string error;
  std::optional<HostKeyFile> file = readOrMakeHostKey(*keyPath, error);
  // Loaded here only to be checked: a key no node could use stops the board at its start.
  std::unique_ptr<SshServer> server =
      file ? sshServerFromKey(file->privateKey, *keyPath, file->made, error) : nullptr;
  if (!server) {
    std::fprintf(stderr, "quorvex: --ssh-host-key: %s\n", error.c_str());
    return 1;
  }
  key_ = sealedBytes("quorvex-ssh-host-key", file->privateKey);
  if (key_ < 0) {
    std::fprintf(stderr, "quorvex: --ssh-host-key: cannot hand it to nodes: %s\n",
                 std::strerror(errno));
    return 1;
  }
  keyText_ = std::string(server->keyMade() ? "made " : "") + "ssh host key " + *keyPath + " " +
             server->fingerprint();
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
  // Only the host key and the caller: the process holds nothing else of the listener's.
  NodeHandover handover;
  handover.role = NodeRole::SshBusy;
  handover.words = {text};
  handover.connection = fd;
  handover.key = key_;
  pid_t pid = listener.startProcess(handover);
  close(fd);
  if (pid > 0) busy_.push_back(pid);
}

pid_t SshPort::startNode(Listener& listener, int fd, int number, const std::string& address,
                         std::string_view early) {
  NodeHandover handover = listener.handoverFor(NodeRole::Ssh, fd, early);
  handover.words = {std::to_string(number), address};
  handover.key = key_;
  // A node of its own image when the starter cannot: dearer, but the caller is served.
  pid_t pid = starter_.start(listener, handover);
  if (pid < 0) pid = listener.startProcess(handover);
  Listener::closeHandover(handover);
  return pid;
}

bool SshPort::childEnded(Listener&, pid_t pid) {
  if (starter_.ended(pid)) return true;
  auto it = std::find(busy_.begin(), busy_.end(), pid);
  if (it == busy_.end()) return false;
  busy_.erase(it);
  return true;
}

void SshPort::stopTakingCallers() {
  closeSocket();
  starter_.stop();
  for (pid_t pid : busy_) kill(pid, SIGKILL);
  for (pid_t pid : busy_) waitpid(pid, nullptr, 0);
  busy_.clear();
}

}  // namespace quorvex
