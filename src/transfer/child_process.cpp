#include "transfer/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvex {
namespace {

/// The wait status given for a child someone else reaped (SIGCHLD ignored, say).
constexpr int kStatusUnknown = -1;

/// Owns the spawn attributes and file actions, so every return destroys them.
struct SpawnSetup {
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (int fd : copies) close(fd);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  /// A close-on-exec copy of fd numbered 3 or above, so no dup2 onto 0-2 can overwrite a
  /// source another one still needs (a daemon may hold our own sockets at 0-2).
  int highCopy(int fd, int lowest = 3) {
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, lowest);
    if (copy >= 0) copies.push_back(copy);
    return copy;
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  std::vector<int> copies;
};

std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

Spawned spawnChild(const ChildCommand& command) {
  Spawned spawned;
  if (command.argv.empty() || command.input < 0 || command.output < 0) {
    spawned.error = "no program or no descriptors given";
    return spawned;
  }
  SpawnSetup setup;
  int input = setup.highCopy(command.input);
  int output = setup.highCopy(command.output);
  int errors = -1;  // -1 here: /dev/null
  if (input < 0 || output < 0 ||
      (command.errors >= 0 && (errors = setup.highCopy(command.errors)) < 0)) {
    spawned.error = std::string("cannot copy a descriptor: ") + std::strerror(errno);
    return spawned;
  }
  // Above 3, so that its dup2 onto 3 is a real copy, which clears close-on-exec.
  int passed = -1;
  if (command.passed >= 0 && (passed = setup.highCopy(command.passed, 4)) < 0) {
    spawned.error = std::string("cannot copy a descriptor: ") + std::strerror(errno);
    return spawned;
  }
  posix_spawn_file_actions_adddup2(&setup.actions, input, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, output, 1);
  if (errors >= 0)
    posix_spawn_file_actions_adddup2(&setup.actions, errors, 2);
  else
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  if (passed >= 0) posix_spawn_file_actions_adddup2(&setup.actions, passed, 3);
  // Close-on-exec alone is not enough: another thread may open a descriptor without it.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, passed >= 0 ? 4 : 3);
  if (!command.workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&setup.actions, command.workingDirectory.c_str());

  sigset_t none;
  sigemptyset(&none);
  // Every bit set, not sigfillset: that leaves out the C library's own real-time signals,
  // which glibc's posix_spawn then passes on ignored.
  sigset_t all;
  std::memset(&all, 0xff, sizeof all);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv = pointersTo(command.argv);
  std::vector<char*> environment = pointersTo(command.environment);
  pid_t pid = -1;
  int failed = posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(),
                           environment.data());
  if (failed != 0) {
    spawned.error = "cannot start " + command.argv[0] + ": " + std::strerror(failed);
    return spawned;
  }
  spawned.pid = pid;
  return spawned;
}

std::optional<std::string> findProgram(const std::vector<std::string>& names,
                                       const std::string& path) {
  for (const std::string& name : names) {
    size_t start = 0;
    while (start <= path.size()) {
      size_t end = path.find(':', start);
      if (end == std::string::npos) end = path.size();
      std::string directory = path.substr(start, end - start);
      start = end + 1;
      // Only absolute directories: an empty or relative PATH entry means the current one.
      if (directory.empty() || directory[0] != '/') continue;
      std::string candidate = directory + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return std::nullopt;
}

std::optional<int> reapIfEnded(pid_t pid) {
  if (pid <= 0) return kStatusUnknown;  // no child: waitpid would take any child, or a group's
  for (;;) {
    int status = 0;
    pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return status;
    if (ended == 0) return std::nullopt;
    if (errno != EINTR) return kStatusUnknown;
  }
}

int killAndReap(pid_t pid) {
  // A child that never started (-1) must never become kill(-1): every process there is.
  if (pid <= 0) return kStatusUnknown;
  kill(pid, SIGKILL);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid) return status;
    if (errno != EINTR) return kStatusUnknown;
  }
}

std::string describeWaitStatus(int status) {
  if (status == kStatusUnknown) return "ended, status unknown";
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

}  // namespace quorvex
