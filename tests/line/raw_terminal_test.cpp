#include "line/raw_terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "support/pseudo_terminal.h"

namespace quorvex {
namespace {

using Pty = testing::PseudoTerminal;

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
    RawTerminal second;
    EXPECT_NE(second.enter(pty.slave, pty.slave, true), std::nullopt);
  }
  EXPECT_TRUE(sameMode(pty.mode(), before));
  const std::string reset = std::string(kTerminalReset) + "\r\n";
  EXPECT_EQ(pty.output(reset.size()), reset);
}

TEST(RawTerminal, MonochromeWayOutSendsNoEscapes) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  RawTerminal raw;
  ASSERT_EQ(raw.enter(pty.slave, pty.slave, false), std::nullopt);
  raw.restore();
  raw.restore();  // a second restore does nothing
  EXPECT_EQ(pty.output(2), "\r\n");
}

TEST(RawTerminal, NotATerminal) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  RawTerminal raw;
  std::optional<std::string> error = raw.enter(pipeEnds[0], pipeEnds[1], true);
  ASSERT_NE(error, std::nullopt);
  EXPECT_NE(error->find("cannot read the terminal's mode"), std::string::npos) << *error;
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

/// Forks a child that holds pty in raw mode and waits for signals; its pid once raw, or -1.
pid_t rawChild(const Pty& pty) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    // A process group of its own, which a stop signal can stop: it is not orphaned.
    setpgid(0, 0);
    RawTerminal raw;
    if (raw.enter(pty.slave, pty.slave, true)) _exit(3);
    if (write(ready[1], "r", 1) != 1) _exit(4);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  pollfd started{ready[0], POLLIN, 0};
  bool raw = child > 0 && poll(&started, 1, 10000) > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (raw) return child;
  if (child > 0) kill(child, SIGKILL);
  return -1;
}

// Stopped from outside, then sent on. SIGTSTP hands the terminal back while stopped; SIGSTOP
// cannot be caught, and the shell puts its own mode on meanwhile. Either way raw mode returns
// on SIGCONT and the caller is told to redraw.
TEST(RawTerminal, RawAgainAfterAStop) {
  const std::string handedBack = std::string(kTerminalReset) + "\r\n";
  struct Case {
    int stop;
    std::string whileStopped;
  } cases[] = {{SIGTSTP, handedBack}, {SIGSTOP, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(sigabbrev_np(c.stop));
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const termios before = pty.mode();
    pid_t child = rawChild(pty);
    ASSERT_GT(child, 0);
    const termios raw = pty.mode();
    EXPECT_FALSE(sameMode(raw, before));

    int status = 0;
    kill(child, c.stop);
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_EQ(pty.output(c.whileStopped.size()), c.whileStopped);
    if (c.stop == SIGTSTP) {
      EXPECT_TRUE(sameMode(pty.mode(), before)) << "kept raw while stopped";
    }
    tcsetattr(pty.slave, TCSANOW, &before);  // as the shell does while its job is stopped

    kill(child, SIGCONT);
    EXPECT_EQ(pty.output(sizeof kResumed - 1), kResumed);
    EXPECT_TRUE(sameMode(pty.mode(), raw)) << "not raw after SIGCONT";
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
}

class RawTerminalSignal : public ::testing::TestWithParam<int> {};

TEST_P(RawTerminalSignal, RestoredBeforeTheProcessEnds) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  termios before = pty.mode();
  pid_t child = rawChild(pty);
  ASSERT_GT(child, 0);
  EXPECT_FALSE(sameMode(pty.mode(), before));
  kill(child, GetParam());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_TRUE(sameMode(pty.mode(), before));
  const std::string reset = std::string(kTerminalReset) + "\r\n";
  EXPECT_EQ(pty.output(reset.size()), reset);
}

INSTANTIATE_TEST_SUITE_P(Signals, RawTerminalSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace quorvex
