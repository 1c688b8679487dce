// The sysop's commands on the account store, run by quorvex instead of a visit; safe while a
// listener uses the same store.
#pragma once

#include "options/host_options.h"

namespace quorvex {

/// Runs options.accountCommand on the store options.usersFile, passwords read from standard
/// input; prints what it did (or why not) and gives the exit status: 0 done, 1 not (an
/// unknown handle among others), 2 not without more from the sysop (--yes, pg_dump).
int runAccountCommand(const HostOptions& options);

}  // namespace quorvex
