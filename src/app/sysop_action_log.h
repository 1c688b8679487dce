// The log line of a sysop's command on the store, so the board's log tells every change the
// sysop made, whichever process made it.
#pragma once

#include <string>

#include "options/host_options.h"

namespace quorvex {

/// Logs "sysop: " and action, as the board's log lines are: in the --log file when known,
/// else on standard error (the board's own log when it is run without --log).
void logSysopAction(const HostOptions& options, const std::string& action);

}  // namespace quorvex
