#include "listener/node_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "node/node.h"

extern char** environ;

namespace quorvex {
namespace {

/// Where the copies of the handed descriptors are put before they go to their numbers: above
/// every fixed number, so that no dup2 overwrites one still to be moved.
constexpr int kAboveHanded = handed::kLast + 1;

void say(const char* text) {
  [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, text, __builtin_strlen(text));
}

}  // namespace

NodeStarter::NodeStarter() : program_(open("/proc/self/exe", O_PATH | O_CLOEXEC)) {}

NodeStarter::~NodeStarter() {
  if (program_ >= 0) close(program_);
}

pid_t NodeStarter::start(const NodeHandover& handover) const {
  const std::pair<int, int> moves[] = {{handover.connection, handed::kConnection},
                                       {handover.log, handed::kLog},
                                       {handover.counters, handed::kCounters},
                                       {handover.records, handed::kRecords},
                                       {handover.endings, handed::kEndings},
                                       {handover.settings, handed::kSettings},
                                       {handover.early, handed::kEarly},
                                       {handover.certificate, handed::kCertificate},
                                       {handover.key, handed::kKey},
                                       {handover.request, handed::kRequest},
                                       {handover.starterLink, handed::kStarterLink},
                                       {handover.tlsPlugin, handed::kTlsPlugin}};
  // Everything the child needs is made before the fork: it only moves descriptors and execs.
  std::vector<std::string> words{"quorvex", kNodeRoleOption, nodeRoleWord(handover.role)};
  words.insert(words.end(), handover.words.begin(), handover.words.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (program_ < 0) {
    errno = ENOENT;
    return -1;
  }
  pid_t pid = fork();
  if (pid != 0) return pid;

  // The child: from here on only calls that are safe after a fork.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int copies[std::size(moves)];
  for (size_t i = 0; i < std::size(moves); ++i) {
    copies[i] = moves[i].first >= 0 ? fcntl(moves[i].first, F_DUPFD, kAboveHanded) : -1;
    if (moves[i].first >= 0 && copies[i] < 0) _exit(kNodeFailure);
  }
  int program = fcntl(program_, F_DUPFD_CLOEXEC, kAboveHanded);
  for (int fd = handed::kFirst; fd <= handed::kLast; ++fd) close(fd);
  for (size_t i = 0; i < std::size(moves); ++i) {
    if (copies[i] >= 0 && dup2(copies[i], moves[i].second) < 0) _exit(kNodeFailure);
  }
  // Whatever else the listener holds (or inherited) stays behind.
  close_range(kAboveHanded, ~0U, CLOSE_RANGE_CLOEXEC);
  execveat(program, "", argv.data(), environ, AT_EMPTY_PATH);
  say("quorvex: cannot start a node: exec failed\n");
  _exit(kNodeFailure);
}

}  // namespace quorvex
