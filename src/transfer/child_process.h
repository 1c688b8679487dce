// Starting a helper program (sz, and rz in tests) with nothing of ours but the three
// descriptors it is given, and ending it so that no zombie or orphan is left.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvex {

struct ChildCommand {
  std::vector<std::string> argv;         // argv[0] is the program's absolute path
  std::vector<std::string> environment;  // NAME=value entries; nothing of ours is passed on
  int input = -1;                        // becomes the child's descriptor 0
  int output = -1;                       // becomes 1
  int errors = -1;                       // becomes 2; -1 means /dev/null
  int passed = -1;                       // becomes 3 (the file a sender sends); -1: none
  std::string workingDirectory;          // "" keeps ours
};

struct Spawned {
  pid_t pid = -1;     // -1 when the program could not be started
  std::string error;  // why, when it could not
};

/// Starts command.argv[0] with posix_spawn (no shell): descriptors 0-2 (and 3) as given and
/// every other one closed, an empty signal mask and every signal at its default action.
Spawned spawnChild(const ChildCommand& command);

/// The first of names found as an executable in the directories of path (a PATH value).
std::optional<std::string> findProgram(const std::vector<std::string>& names,
                                       const std::string& path);

/// The child's wait status once it has ended (it is then reaped); nothing while it runs.
/// For a pid of no child that ever started (0 or less) the status is unknown at once.
std::optional<int> reapIfEnded(pid_t pid);

/// Kills the child with SIGKILL and reaps it; its wait status. A pid of 0 or less (a
/// child that never started) is never signalled.
int killAndReap(pid_t pid);

/// "exit status N" or "killed by signal N", for logs.
std::string describeWaitStatus(int status);

}  // namespace quorvex
