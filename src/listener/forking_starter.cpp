#include "listener/forking_starter.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "listener/listener_state.h"
#include "node/starter_link.h"

namespace quorvex {
namespace {

/// How long a starter may take to answer: a fork, far less than this even on a loaded machine.
constexpr auto kAnswerTime = std::chrono::seconds(2);

}  // namespace

ForkingStarter::~ForkingStarter() {
  stop();
}

bool ForkingStarter::run(Listener& listener) {
  // A node is forked by a child of the starter that ends at once; the listener, as the
  // subreaper of its descendants, becomes the node's parent and reaps it.
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return false;
  int link[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, link) != 0) return false;
  NodeHandover handover = listener.handoverFor(NodeRole::Starter, -1);
  handover.words = {nodeRoleWord(kind_)};
  handover.starterLink = link[1];
  pid_t pid = listener.startProcess(handover);
  Listener::closeHandover(handover);
  close(link[1]);
  if (pid < 0) {
    close(link[0]);
    return false;
  }
  pid_ = pid;
  link_ = link[0];
  return true;
}

pid_t ForkingStarter::start(Listener& listener, const NodeHandover& node) {
  if (givenUp_) return -1;
  if (link_ < 0 && (pid_ > 0 || !run(listener))) return -1;
  StartRequest request;
  request.words = node.words;
  const std::pair<int, int> handed[] = {{node.connection, handed::kConnection},
                                        {node.early, handed::kEarly},
                                        {node.certificate, handed::kCertificate},
                                        {node.key, handed::kKey},
                                        {node.request, handed::kRequest}};
  for (const auto& [fd, number] : handed) {
    if (fd >= 0) request.descriptors.emplace_back(fd, number);
  }
  if (!sendStartRequest(link_, request)) {
    // Gone (killed, or it failed): a new one starts once its end is reaped.
    close(link_);
    link_ = -1;
    return -1;
  }
  std::optional<pid_t> pid = awaitStarted(link_, Clock::now() + kAnswerTime);
  if (!pid) {
    abandon(listener);
    return -1;
  }
  if (*pid < 0) errno = EAGAIN;  // it could not fork
  return *pid;
}

void ForkingStarter::abandon(Listener& listener) {
  // A starter that hangs may hang again: the board serves on without one.
  listener.log().line("warning: the node starter for " + boardText(nodeRoleWord(kind_)) +
                      " callers failed (it did not answer): their nodes start one by one");
  givenUp_ = true;
  if (pid_ > 0) kill(pid_, SIGKILL);
  close(link_);
  link_ = -1;
}

bool ForkingStarter::ended(pid_t pid) {
  if (pid <= 0 || pid != pid_) return false;
  pid_ = -1;
  if (link_ >= 0) close(link_);
  link_ = -1;
  return true;
}

void ForkingStarter::stop() {
  // Closing the link ends it; the kill makes sure of it.
  if (link_ >= 0) close(link_);
  link_ = -1;
  if (pid_ > 0) kill(pid_, SIGTERM);
}

}  // namespace quorvex
