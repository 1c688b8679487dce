// The one conversion of a deadline, or of a time left, to the milliseconds poll() waits.
// Inline, so that the TLS plug-in and the transports that link no line library use it too.
#pragma once

#include <chrono>
#include <limits>

#include "line/line.h"

namespace quorvex {

/// The longest wait poll() is given: a later deadline is waited for in more than one turn.
inline constexpr std::chrono::milliseconds kLongestPollWait{std::numeric_limits<int>::max()};

/// Milliseconds poll() is to wait for left: rounded up, so a wait never ends before its time
/// and spins; 0 for nothing or less left, at most kLongestPollWait.
constexpr int pollTimeout(Clock::duration left) {
  if (left <= Clock::duration::zero()) return 0;
  if (left >= kLongestPollWait) return static_cast<int>(kLongestPollWait.count());
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

/// Milliseconds poll() is to wait from now until deadline; 0 once it has passed. Never
/// overflows, whatever the two are (Deadline::min(), Deadline::max()).
constexpr int pollTimeout(Deadline deadline, Deadline now) {
  if (deadline <= now) return 0;
  // deadline - now can exceed the clock's range only when now lies before its epoch.
  if (now.time_since_epoch() < Clock::duration::zero() &&
      deadline.time_since_epoch() > Clock::duration::max() + now.time_since_epoch()) {
    return static_cast<int>(kLongestPollWait.count());
  }
  return pollTimeout(deadline - now);
}

/// Milliseconds poll() is to wait from this moment until deadline.
inline int pollTimeout(Deadline deadline) {
  return pollTimeout(deadline, Clock::now());
}

}  // namespace quorvex
