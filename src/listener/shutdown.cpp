// The board going down: no new callers, every node told to end, the rest killed after the
// grace time.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "listener/listener_state.h"
#include "listener/signal_pipe.h"

namespace quorvex {
namespace {

/// How long nodes have to end after being told the board goes down.
constexpr auto kShutdownGrace = std::chrono::seconds(5);

}  // namespace

void Listener::shutDown() {
  draining_ = true;
  stopTakingCallers();
  for (const auto& [pid, node] : table_.nodes()) kill(pid, SIGTERM);
  awaitNodes(Clock::now() + kShutdownGrace);
  killNodes();
}

void Listener::stopTakingCallers() {
  for (const PendingHeader& call : pending_) close(call.fd);
  pending_.clear();
  for (const std::unique_ptr<ListeningPort>& port : ports_) port->stopTakingCallers();
  closeControlSocket();
}

void Listener::awaitNodes(Deadline deadline) {
  while (!table_.nodes().empty() && Clock::now() < deadline) {
    reapNodes();
    // The balancer keeps asking meanwhile, and is told to send callers elsewhere.
    pollfd watched[2] = {{wake_[0], POLLIN, 0}, {health_, POLLIN, 0}};
    poll(watched, health_ >= 0 ? 2 : 1, 100);
    drainSignalPipe(wake_[0]);
    if (health_ >= 0 && (watched[1].revents & POLLIN)) answerHealthChecks();
  }
}

void Listener::killNodes() {
  for (const auto& [pid, node] : table_.nodes()) kill(pid, SIGKILL);
  while (!table_.nodes().empty()) {
    int status = 0;
    pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0 && errno != EINTR) break;
    if (pid > 0) {
      Node node = table_.remove(pid);
      if (node.number != 0) noteEnd(node, status, true);
    }
  }
}

}  // namespace quorvex
