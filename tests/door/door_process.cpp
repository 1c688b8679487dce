/*
 * Sets up a temporary board for a test and runs the quorvex binary against it as a child process.
 * The constructor forks and redirects the child's standard streams, finish collects its output
 * while waiting for its end, and the destructor kills a child that was never reaped. They share
 * pid: a positive value means a child still to be reaped, and finish sets it to -1.
 */
#include "door/door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace quorvex::testing {

DoorBoard::DoorBoard() {
  display = dir.slash() + "display/";
  dir.write("display/BLTMENU.ANS", "\x1b[2J\xc9\xcd\xbb Harbour bulletins\r\n");
  dir.write("display/BLTMENU.ASC", "\xc9\xcd\xbb Harbour bulletins\r\n");
  // Dated 2020, so a caller whose last call was in 2024 gets only bulletin 2 listed as new.
  dir.write("display/BLT-1.ASC", "House rules\r\n", localTime(2020, 5, 1, 12, 0));
  dir.write("display/BLT-1.ANS", "\x1b[1mHouse rules\r\n", localTime(2020, 5, 1, 12, 0));
  // Minutes old: a visit now counts as after it, though the last call has no seconds.
  time_t recent = std::time(nullptr) - 180;
  dir.write("display/BLT-2.ASC", "Tide table \xff high water\r\n", recent);
  dir.write("display/BLT-2.ANS", "\x1b[1mTide table \xff high water\r\n", recent);
}

std::vector<std::string> DoorBoard::arguments(const std::string& dropFile,
                                              std::vector<std::string> extra) const {
  const std::string samples = std::string(QUORVEX_SOURCE_DIR) + "/samples/";
  std::vector<std::string> all{"--door",        dropFile,
                               "--display-dir", display,
                               "--module",      samples + "QUORVEX.EXE",
                               "--trace",       dir.slash() + "trace"};
  all.insert(all.end(), extra.begin(), extra.end());
  return all;
}

std::vector<std::string> DoorBoard::trace() const {
  return splitLines(readWholeFile(dir.slash() + "trace"));
}

DoorProcess::DoorProcess(const std::vector<std::string>& arguments, int inFd, int outFd,
                         int inherited, int terminal) {
  // mkstemp fills in the X's in place, so the name must be a writable array and is copied only
  // afterwards. A file, unlike a pipe, lets errors() read while the door still runs.
  char errName[] = "/tmp/quorvex-door-err-XXXXXX";
  int errFd = mkstemp(errName);
  errorPath = errName;
  pid = fork();
  if (pid == 0) {
    // dup2 leaves the copies without close-on-exec, so callers may open their own descriptors with
    // O_CLOEXEC.
    dup2(inFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    // Only a session leader can take a controlling terminal, so setsid has to come first.
    if (terminal >= 0 && (setsid() < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0)) _exit(126);
    // The board's socket keeps its number in the door, as DOOR32.SYS names it.
    if (inherited >= 0) fcntl(inherited, F_SETFD, fcntl(inherited, F_GETFD) & ~FD_CLOEXEC);
    execProgram(QUORVEX_BINARY, arguments);
  }
  close(errFd);
}

DoorProcess::~DoorProcess() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  unlink(errorPath.c_str());
}

int DoorProcess::finish(int readFd) {
  auto until = std::chrono::steady_clock::now() + kDoorBound;
  int status = 0;
  bool reading = readFd >= 0;
  while (std::chrono::steady_clock::now() < until) {
    if (reading) {
      pollfd entry{readFd, POLLIN, 0};
      // The 10 ms wait also paces the loop, so that waitpid is asked again soon when nothing
      // arrives.
      if (poll(&entry, 1, 10) > 0) {
        char buffer[4096];
        ssize_t got = read(readFd, buffer, sizeof buffer);
        if (got > 0) {
          received.append(buffer, static_cast<size_t>(got));
          continue;
        }
        reading = false;  // the door's end is closed
      }
    } else {
      usleep(10000);
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // Keeps the destructor from signalling a process number that may since belong to another
      // process.
      pid = -1;
      // What the door wrote last may still be on its way.
      while (readFd >= 0) {
        pollfd entry{readFd, POLLIN, 0};
        char buffer[4096];
        ssize_t got = poll(&entry, 1, 0) > 0 ? read(readFd, buffer, sizeof buffer) : 0;
        if (got <= 0) break;
        received.append(buffer, static_cast<size_t>(got));
      }
      // A death by signal gives 128 plus its number, as in a shell: SIGKILL (9) gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  return -1;
}

}  // namespace quorvex::testing
