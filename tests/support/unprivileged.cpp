/*
 * Lets a test program started as root run a function or the quorvex binary as an ordinary user.
 * whyNotUnprivileged has to come first, in the parent: it looks up the ids, tries the change in a
 * trial child and leaves the outcome in variables that later children inherit through fork.
 * becomeUnprivileged then works from those variables alone. Both run functions ask
 * whyNotUnprivileged before they fork.
 */
#include "support/unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/test_support.h"

namespace quorvex::testing {
namespace {

constexpr const char* kUnprivilegedUser = "nobody";

// Looked up before any fork: getpwnam is not safe in the child of a threaded process.
bool looked = false;
// Stays false when the process is not root; becomeUnprivileged then succeeds without changing
// anything.
bool dropNeeded = false;
uid_t dropUid = 0;
gid_t dropGid = 0;

}  // namespace

std::optional<std::string> whyNotUnprivileged() {
  if (geteuid() != 0) {
    looked = true;
    return std::nullopt;
  }
  // The lookup and the trial happen once per process; later calls give the same answer.
  static std::optional<std::string> reason = []() -> std::optional<std::string> {
    const passwd* user = getpwnam(kUnprivilegedUser);
    if (user == nullptr) {
      return std::string("the tests run as root and there is no user ") + kUnprivilegedUser +
             " to drop to";
    }
    dropUid = user->pw_uid;
    dropGid = user->pw_gid;
    dropNeeded = true;
    // Set before the fork, because the trial child's becomeUnprivileged refuses to run without it;
    // a failed trial takes it back below.
    looked = true;
    pid_t child = fork();
    // The change cannot be undone, so it is tried in a child and the parent remains root.
    if (child == 0) _exit(becomeUnprivileged() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      looked = false;
      return std::string("the tests run as root and cannot become ") + kUnprivilegedUser;
    }
    return std::nullopt;
  }();
  return reason;
}

bool becomeUnprivileged() {
  if (!looked) return false;
  if (!dropNeeded) return true;
  // Groups first: once the user id is gone, the group ids can no longer be changed.
  if (setgroups(0, nullptr) != 0 || setresgid(dropGid, dropGid, dropGid) != 0 ||
      setresuid(dropUid, dropUid, dropUid) != 0) {
    return false;
  }
  // Becoming root again must fail; if it worked, the process would still hold privileges despite
  // its new effective ids.
  return geteuid() == dropUid && getegid() == dropGid && setuid(0) != 0;
}

const std::string& unprivilegedQuorvex() {
  static TempDir folder;
  static std::string copy = [] {
    std::string path = folder.path + "/quorvex";
    std::filesystem::copy_file(QUORVEX_BINARY, path);
    chmod(path.c_str(), 0755);
    return path;
  }();
  return copy;
}

int runQuorvexUnprivileged(const std::vector<std::string>& arguments, std::string& out,
                           std::string& err) {
  // out and err are left as they were in this case.
  if (whyNotUnprivileged()) return 126;
  return runProgram(unprivilegedQuorvex(), arguments, out, err, becomeUnprivileged);
}

std::optional<std::string> runUnprivileged(const std::function<std::string()>& body) {
  if (whyNotUnprivileged()) return std::nullopt;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return std::nullopt;
  pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    if (!becomeUnprivileged()) _exit(1);
    std::string text = body();
    // write may accept just part of the text, so the loop goes on from the first unsent byte.
    for (size_t sent = 0; sent < text.size();) {
      ssize_t n = write(pipeEnds[1], text.data() + sent, text.size() - sent);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(1);
      sent += static_cast<size_t>(n);
    }
    // _exit skips the static destructors inherited from the parent, which could remove directories
    // the parent still uses.
    _exit(0);
  }
  close(pipeEnds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

}  // namespace quorvex::testing
