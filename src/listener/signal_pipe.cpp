/*
 * Signal handlers set flags and write a byte to a pipe: the byte only wakes the poll, and the
 * flags say what to do.
 */
#include "listener/signal_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace quorvex {
namespace {

int wakeWrite = -1;  // the self-pipe the signal handlers write to
volatile sig_atomic_t stopping = 0;
volatile sig_atomic_t hungUp = 0;  // SIGHUP came: the sysop asks the board to reopen its files

void onSignal(int signalNumber) {
  int saved = errno;
  if (signalNumber == SIGHUP) {
    hungUp = 1;
  } else if (signalNumber != SIGCHLD) {
    stopping = 1;
  }
  char byte = 0;
  // A full pipe refuses the byte instead of blocking, which loses nothing: the bytes already there
  // wake the poll.
  [[maybe_unused]] ssize_t ignored = ::write(wakeWrite, &byte, 1);
  errno = saved;
}

}  // namespace

bool makeSignalPipe(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  wakeWrite = ends[1];
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  for (int signalNumber : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) {
    sigaction(signalNumber, &action, nullptr);
  }
  return true;
}

bool stopRequested() {
  return stopping != 0;
}

bool takeHangupRequest() {
  if (!hungUp) return false;
  // Cleared before the caller acts, so a SIGHUP during that work is kept for the next call.
  hungUp = 0;
  return true;
}

void drainSignalPipe(int readEnd) {
  char drain[64];
  // The read end doesn't block, so an empty pipe ends the loop.
  while (read(readEnd, drain, sizeof drain) > 0) {
  }
}

}  // namespace quorvex
