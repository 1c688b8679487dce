/*
 * Starts real programs and checks through /proc and wait statuses what a spawned child inherits,
 * how its end is reported and how a program is found on a path. Each spawning test gives the child
 * one end of a socket pair as input and output and closes its own copy of that end afterwards. A
 * child that was started has to be reaped, by killAndReap or by polling reapIfEnded.
 */
#include "transfer/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "support/test_support.h"

namespace quorvex {
namespace {

// A missing program is recorded as a failure but still yields a path, so the test goes on to a
// spawn error instead of reading an empty optional.
std::string program(const std::string& name) {
  std::optional<std::string> found = findProgram({name}, "/usr/bin:/bin");
  EXPECT_TRUE(found) << name;
  return found.value_or("/bin/" + name);
}

std::set<std::string> openDescriptors(pid_t pid) {
  std::set<std::string> names;
  DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  // No /proc entry gives an empty set, which the first test below also uses as a sign that the
  // process is gone.
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.insert(entry->d_name);
  }
  closedir(dir);
  return names;
}

/// The value of a field of /proc/PID/status, such as SigBlk.
std::string statusField(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // Searching backwards from position 0 matches only at the start of the line, and the colon
    // rules out longer field names. For "SigBlk" the search for the value starts at index 7, just
    // past the colon, and skips the tab.
    if (line.rfind(field + ":", 0) == 0)
      return line.substr(line.find_first_not_of(" \t", field.size() + 1));
  }
  return "";
}

TEST(ChildProcessTest, ChildHasOnlyItsThreeDescriptorsAndDefaultSignals) {
  int pair[2];
  // Close-on-exec keeps the pair's own numbers out of the child, which should see the socket only
  // as its standard input and output.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  // A descriptor without close-on-exec, as another part of the program might leave one,
  // and a blocked and an ignored signal: none of it may reach the child.
  int stray = open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  // Blocked signals and ignored ones both survive an exec, so they must be in place before the
  // spawn to show that it resets them.
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  void (*hupAction)(int) = signal(SIGHUP, SIG_IGN);

  ChildCommand command;
  command.argv = {program("sleep"), "30"};
  command.input = pair[1];
  command.output = pair[1];
  Spawned child = spawnChild(command);

  // Restored before the first assertion that could leave the test, so that later tests in this
  // process run with the usual signals.
  signal(SIGHUP, hupAction);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  close(stray);
  close(pair[1]);
  ASSERT_GT(child.pid, 0) << child.error;
  // Under the sanitizers posix_spawn may return before the exec: look once sleep runs.
  std::string sleepPath = std::filesystem::canonical(program("sleep")).string();
  auto running = [&] {
    std::error_code error;
    // The form with an error code does not throw, so a link that cannot be read yet merely counts
    // as not running.
    auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(child.pid) + "/exe", error);
    return !error && exe.string() == sleepPath;
  };
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !running() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(running());

  // The dynamic loader in the child may still hold a library open for a moment after the
  // exec: a leaked descriptor is one that stays.
  const std::set<std::string> three{"0", "1", "2"};
  std::set<std::string> seen = openDescriptors(child.pid);
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       seen != three && std::chrono::steady_clock::now() < until;
       seen = openDescriptors(child.pid)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(seen, three);
  // The mask is printed as 16 hex digits, one bit for each signal, so all zeros means that none is
  // blocked.
  EXPECT_EQ(statusField(child.pid, "SigBlk"), "0000000000000000");
  EXPECT_EQ(statusField(child.pid, "SigIgn"), "0000000000000000");
  std::string target(256, '\0');
  ssize_t length = readlink(("/proc/" + std::to_string(child.pid) + "/fd/2").c_str(), target.data(),
                            target.size());
  // readlink adds no terminator and returns -1 on failure, so the text is cut to the reported
  // length. The command named no target for standard error, which therefore ends up at /dev/null.
  EXPECT_EQ(target.substr(0, length > 0 ? length : 0), "/dev/null");

  int status = killAndReap(child.pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_FALSE(openDescriptors(child.pid).count("0"));  // reaped: no zombie left
  close(pair[0]);
}

TEST(ChildProcessTest, ReportsExitStatusOnceEnded) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ChildCommand command;
  command.argv = {program("false")};
  command.input = pair[1];
  command.output = pair[1];
  Spawned child = spawnChild(command);
  close(pair[1]);
  ASSERT_GT(child.pid, 0) << child.error;
  std::optional<int> status;
  // At most 1000 tries 10 ms apart, about 10 seconds. The status stays empty until the child has
  // ended and been reaped.
  for (int i = 0; i < 1000 && !status; ++i) {
    status = reapIfEnded(child.pid);
    if (!status) usleep(10000);
  }
  ASSERT_TRUE(status);
  EXPECT_EQ(describeWaitStatus(*status), "exit status 1");
  close(pair[0]);
}

TEST(ChildProcessTest, AMissingProgramIsAnErrorNotAChild) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ChildCommand command;
  command.argv = {"/nonexistent/sz"};
  command.input = pair[1];
  command.output = pair[1];
  Spawned child = spawnChild(command);
  // The failed exec is reported by the spawn itself, so there is no child to reap and both socket
  // ends are left for the test to close.
  EXPECT_EQ(child.pid, -1);
  EXPECT_NE(child.error.find("/nonexistent/sz"), std::string::npos) << child.error;
  close(pair[0]);
  close(pair[1]);
}

TEST(ChildProcessTest, FindsTheFirstNameInAbsolutePathEntriesOnly) {
  testing::TempDir one, two;
  std::string lsz = two.write("lsz", "#!/bin/true\n");
  chmod(lsz.c_str(), 0755);
  std::string plain = one.write("sz", "not executable\n");
  chmod(plain.c_str(), 0644);
  std::string path = one.path + ":" + two.path;
  // The first directory does hold an "sz", but without execute permission; the search passes over
  // it and finds "lsz" in the second.
  EXPECT_EQ(findProgram({"sz", "lsz"}, path), lsz);
  EXPECT_EQ(findProgram({"sz"}, path), std::nullopt);
  // A relative entry would find a program in whatever directory the host runs in.
  EXPECT_EQ(findProgram({"lsz"}, ".:" + one.path), std::nullopt);
  // An empty path finds nothing and is not taken to mean the current directory.
  EXPECT_EQ(findProgram({"lsz"}, ""), std::nullopt);
}

}  // namespace
}  // namespace quorvex
