#include "line/raw_terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

namespace quorvex {
namespace {

// SIGPIPE is not among them: the host ignores it and takes a failed write as a hangup.
constexpr int kRestoringSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT};

// Shared with the signal handler, which may touch nothing else.
struct Saved {
  termios mode;
  termios raw;
  int inFd = -1;
  int outFd = -1;
  bool ansi = false;
  struct sigaction previous[std::size(kRestoringSignals)];
  struct sigaction previousStop;
  struct sigaction previousContinue;
};
// Made with the image, not at start: only a terminal run touches it.
constinit Saved saved{};
volatile sig_atomic_t rawModeOn = 0;

void writeAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t put = ::write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes += put;
    size -= static_cast<size_t>(put);
  }
}

/// Async-signal-safe: write() and tcsetattr() only. The reset goes out before the mode
/// changes back, so the line end is not translated twice.
void putTerminalBack() {
  if (!rawModeOn) return;
  rawModeOn = 0;
  int savedErrno = errno;
  if (saved.ansi) writeAll(saved.outFd, kTerminalReset, sizeof kTerminalReset - 1);
  writeAll(saved.outFd, "\r\n", 2);
  tcsetattr(saved.inFd, TCSANOW, &saved.mode);
  errno = savedErrno;
}

/// Ctrl-Z from another terminal or kill -TSTP: the shell gets its terminal back while we
/// are stopped, and raw mode returns when we go on (after SIGCONT, inside raise()).
void onStop(int) {
  if (!rawModeOn) {
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    return;
  }
  int savedErrno = errno;
  putTerminalBack();
  struct sigaction ours, fallback;
  std::memset(&fallback, 0, sizeof fallback);
  fallback.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &fallback, &ours);
  sigset_t stop, before;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, &before);
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  tcsetattr(saved.inFd, TCSANOW, &saved.raw);
  rawModeOn = 1;
  writeAll(saved.outFd, kResumed, sizeof kResumed - 1);
  errno = savedErrno;
}

/// SIGCONT after a stop this process did not see coming (SIGSTOP, SIGTTIN): the shell may
/// have put its own mode on the terminal meanwhile. After a SIGTSTP, onStop does this itself.
void onContinue(int) {
  if (!rawModeOn) return;
  int savedErrno = errno;
  tcsetattr(saved.inFd, TCSANOW, &saved.raw);
  writeAll(saved.outFd, kResumed, sizeof kResumed - 1);
  errno = savedErrno;
}

void onSignal(int signalNumber) {
  putTerminalBack();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);  // delivered when the handler returns: the process ends by the signal
}

}  // namespace

std::optional<std::string> RawTerminal::enter(int inFd, int outFd, bool ansi) {
  if (active_ || rawModeOn) return std::string("the terminal is already in raw mode");
  termios mode;
  if (tcgetattr(inFd, &mode) != 0) {
    return std::string("cannot read the terminal's mode: ") + std::strerror(errno);
  }
  saved.mode = mode;
  saved.inFd = inFd;
  saved.outFd = outFd;
  saved.ansi = ansi;

  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kRestoringSignals) sigaddset(&action.sa_mask, signalNumber);
  for (size_t i = 0; i < std::size(kRestoringSignals); ++i) {
    sigaction(kRestoringSignals[i], &action, &saved.previous[i]);
  }

  cfmakeraw(&mode);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  saved.raw = mode;
  struct sigaction stop;
  std::memset(&stop, 0, sizeof stop);
  stop.sa_handler = onStop;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &saved.previousStop);
  struct sigaction resume = stop;
  resume.sa_handler = onContinue;
  resume.sa_flags = SA_RESTART;  // a stray SIGCONT must not fail what the host was doing
  sigaction(SIGCONT, &resume, &saved.previousContinue);
  rawModeOn = 1;
  if (tcsetattr(inFd, TCSANOW, &mode) != 0) {
    int error = errno;
    rawModeOn = 0;
    for (size_t i = 0; i < std::size(kRestoringSignals); ++i) {
      sigaction(kRestoringSignals[i], &saved.previous[i], nullptr);
    }
    sigaction(SIGTSTP, &saved.previousStop, nullptr);
    sigaction(SIGCONT, &saved.previousContinue, nullptr);
    return std::string("cannot put the terminal in raw mode: ") + std::strerror(error);
  }
  active_ = true;
  return std::nullopt;
}

void RawTerminal::restore() {
  if (!active_) return;
  active_ = false;
  // A signal in the middle must not find the mode half put back.
  sigset_t blocked, before;
  sigemptyset(&blocked);
  for (int signalNumber : kRestoringSignals) sigaddset(&blocked, signalNumber);
  sigaddset(&blocked, SIGTSTP);
  sigaddset(&blocked, SIGCONT);
  sigprocmask(SIG_BLOCK, &blocked, &before);
  putTerminalBack();
  for (size_t i = 0; i < std::size(kRestoringSignals); ++i) {
    sigaction(kRestoringSignals[i], &saved.previous[i], nullptr);
  }
  sigaction(SIGTSTP, &saved.previousStop, nullptr);
  sigaction(SIGCONT, &saved.previousContinue, nullptr);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace quorvex
