/*
 * Turns chosen signals into one process-wide flag, which nothing here clears again.
 */
#include "visit/stop_signal.h"

#include <cstring>

namespace quorvex {
namespace {

volatile sig_atomic_t stopRequested = 0;

void onStop(int) {
  stopRequested = 1;
}

}  // namespace

const volatile sig_atomic_t* stopOnSignals(std::initializer_list<int> signals) {
  struct sigaction action;
  // Zeroed flags leave SA_RESTART out, so a signal can interrupt a blocking call with EINTR.
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onStop;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : signals) sigaction(signalNumber, &action, nullptr);
  return &stopRequested;
}

}  // namespace quorvex
