#include "node/starter_role.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "node/node.h"
#include "node/starter_link.h"
#include "ssh/ssh_host_key.h"

namespace quorvex {
namespace {

/// The descriptors every node of the starter shares with it, handed to the starter itself.
bool sharedWithNodes(int fd) {
  return fd == handed::kLog || fd == handed::kCounters || fd == handed::kRecords ||
         fd == handed::kEndings || fd == handed::kSettings;
}

/// In the node's child: the request's descriptors at their fixed numbers, nothing else of the
/// starter's; false when one cannot be moved.
bool placeDescriptors(const StartRequest& request) {
  std::vector<std::pair<int, int>> copies;
  for (const auto& [fd, number] : request.descriptors) {
    if (number < handed::kFirst || number > handed::kLast || sharedWithNodes(number) ||
        number == handed::kStarterLink) {
      return false;
    }
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, handed::kLast + 1);
    if (copy < 0) return false;
    copies.emplace_back(copy, number);
  }
  for (int fd = handed::kFirst; fd <= handed::kLast; ++fd) {
    if (!sharedWithNodes(fd)) close(fd);
  }
  for (const auto& [copy, number] : copies) {
    if (dup3(copy, number, O_CLOEXEC) < 0) return false;
  }
  close_range(handed::kLast + 1, ~0U, 0);
  return true;
}

/// The libraries the starter's kind of node uses, loaded and relocated once here, so that
/// every node forked after shares them; why not, when they cannot be.
std::optional<std::string> preload(NodeRole kind) {
  std::string why;
  if (kind == NodeRole::Ssh && !prepareSshLibraries(why)) return why;
  return std::nullopt;
}

}  // namespace

int runStarter(NodeRole kind, const HandedNodeRun& run) {
  if (std::optional<std::string> why = preload(kind)) {
    std::fprintf(stderr, "quorvex: node starter: %s\n", why->c_str());
    return kNodeFailure;
  }
  // Told apart from its nodes in ps and top (its nodes forked with its command line).
  prctl(PR_SET_NAME, "quorvex-starter");
  // The board going down ends the starter as it ends its nodes; the nodes it forked are the
  // listener's own by then and hear the listener for themselves.
  signal(SIGCHLD, SIG_DFL);
  for (;;) {
    std::optional<StartRequest> request = receiveStartRequest(handed::kStarterLink);
    if (!request) return 0;  // the listener has gone, or spoke nonsense: no more nodes
    pid_t between = fork();
    if (between == 0) {
      pid_t node = fork();
      if (node == 0) {
        if (!placeDescriptors(*request)) _exit(kNodeFailure);
        prctl(PR_SET_NAME, "quorvex");
        std::vector<std::string_view> words(request->words.begin(), request->words.end());
        // Ended as an exec'd node ends, its log flushed.
        std::exit(run(kind, words));
      }
      // Ending at once leaves the node to the listener, the subreaper of its descendants.
      sendStarted(handed::kStarterLink, node);
      _exit(0);
    }
    for (const auto& [fd, number] : request->descriptors) close(fd);
    if (between < 0) {
      sendStarted(handed::kStarterLink, -1);
      continue;
    }
    while (waitpid(between, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace quorvex
