// The board asking this process to end its visit: a signal sets a flag the visit watches, so
// the caller is told and the visit recorded rather than cut off.
#pragma once

#include <signal.h>

#include <initializer_list>

namespace quorvex {

/// From now on each of signals sets the stop flag instead of ending the process; the flag,
/// the same for every call in this process.
const volatile sig_atomic_t* stopOnSignals(std::initializer_list<int> signals);

}  // namespace quorvex
