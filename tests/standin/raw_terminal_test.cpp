/*
 * Checks that RawTerminal switches a terminal to raw mode and gives it back as it was, whether the
 * holder goes out of scope, calls restore or is killed by a signal. Each test but the pipe one
 * works on its own pseudo-terminal: the code under test changes the slave's mode, and the test
 * reads the mode back and collects on the master what was written. The signal tests do this in a
 * forked child, because the process must really die.
 */
#include "standin/raw_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace quorvex {
namespace {

/// A pseudo-terminal: the test holds the master, the code under test gets the slave.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    // Returning early leaves slave at -1, so ok() is false and the test stops there. O_NOCTTY
    // keeps this terminal from becoming the test's controlling one.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  bool ok() const { return master >= 0 && slave >= 0; }
  termios mode() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  /// What the master receives: waits (with a generous bound) for at least expected bytes,
  /// then takes whatever else is already there.
  std::string output(size_t expected) const {
    std::string got;
    pollfd readable{master, POLLIN, 0};
    // Waits up to ten seconds per read while too little has come, then polls with no wait until
    // nothing is left. With 2 bytes expected, a surplus third byte already there is returned too,
    // so an exact comparison notices it.
    while (poll(&readable, 1, got.size() < expected ? 10000 : 0) > 0) {
      char buffer[256];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  int master = -1;
  int slave = -1;
};

// Compares field by field, since a comparison of raw memory would also cover padding. Line speeds
// are not compared.
bool sameMode(const termios& a, const termios& b) {
  for (int i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) return false;
  }
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag;
}

TEST(RawTerminal, RawWhileHeldAndRestoredAfter) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  termios before = pty.mode();
  {
    RawTerminal raw;
    ASSERT_EQ(raw.enter(pty.slave, pty.slave, true), std::nullopt);
    termios during = pty.mode();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(during.c_cc[VMIN], 1);
    // While one holder is active a second is refused, even for the same terminal.
    RawTerminal second;
    EXPECT_NE(second.enter(pty.slave, pty.slave, true), std::nullopt);
  }
  // The end of the block destroyed raw, which must have restored the mode and written the reset
  // text followed by a new line.
  EXPECT_TRUE(sameMode(pty.mode(), before));
  const std::string reset = std::string(kTerminalReset) + "\r\n";
  EXPECT_EQ(pty.output(reset.size()), reset);
}

TEST(RawTerminal, MonochromeWayOutSendsNoEscapes) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  RawTerminal raw;
  // The last argument false leaves the reset sequence out, so only the line end is expected.
  ASSERT_EQ(raw.enter(pty.slave, pty.slave, false), std::nullopt);
  raw.restore();
  raw.restore();  // a second restore does nothing
  EXPECT_EQ(pty.output(2), "\r\n");
}

TEST(RawTerminal, NotATerminal) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  RawTerminal raw;
  // A pipe has no terminal mode to read, so enter must return an error text instead of nullopt.
  std::optional<std::string> error = raw.enter(pipeEnds[0], pipeEnds[1], true);
  ASSERT_NE(error, std::nullopt);
  EXPECT_NE(error->find("cannot read the terminal's mode"), std::string::npos) << *error;
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

class RawTerminalSignal : public ::testing::TestWithParam<int> {};

TEST_P(RawTerminalSignal, RestoredBeforeTheProcessEnds) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  termios before = pty.mode();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RawTerminal raw;
    // The child leaves through _exit, so it does not run on into the parent's checks or
    // destructors. Codes 3 and 4 would show up as a normal exit, which the parent rejects.
    if (raw.enter(pty.slave, pty.slave, true)) _exit(3);
    if (write(ready[1], "r", 1) != 1) _exit(4);
    for (;;) pause();
  }
  // With the parent's copy of the write end closed, a child that dies early makes the read return
  // 0 at once. The byte itself says that raw mode is on; a signal sent sooner could arrive before
  // there is anything to restore.
  close(ready[1]);
  char byte = 0;
  pollfd started{ready[0], POLLIN, 0};
  ASSERT_GT(poll(&started, 1, 10000), 0);
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  // The mode belongs to the terminal, not to the process, so the parent sees the child's change
  // through its own descriptor.
  EXPECT_FALSE(sameMode(pty.mode(), before));
  kill(child, GetParam());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child has to end by the signal itself and not by a normal exit, so that whoever started it
  // sees the true cause.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_TRUE(sameMode(pty.mode(), before));
  const std::string reset = std::string(kTerminalReset) + "\r\n";
  EXPECT_EQ(pty.output(reset.size()), reset);
}

INSTANTIATE_TEST_SUITE_P(Signals, RawTerminalSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Gives names such as TERM for SIGTERM, which are valid as the ending
                           // of a test's name.
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace quorvex
