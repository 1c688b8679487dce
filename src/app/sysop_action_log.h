// The sysop's commands on the store told to the running board, which logs each and ends the
// call of a caller removed, so the board's log tells every change the sysop made, whichever
// process made it.
#pragma once

#include <string>

#include "log/log_text.h"
#include "options/host_options.h"

namespace quorvex {

/// Logs "sysop: " and action (a handle in it quoted, as every caller's text in the log): by
/// the board running in --board's folder, through its control socket, in the board's own log;
/// where none answers, in the --log file when known (a board's board.conf may name it), else
/// on standard error.
void logSysopAction(const HostOptions& options, const LogText& action);

/// Tells the board running in --board's folder that handle's account is gone: a caller on as
/// handle is told and their call ends. What the board did, a line per node, for the sysop;
/// empty when nobody was on as handle or no board runs there.
std::string endCallsOfRemoved(const HostOptions& options, const std::string& handle);

}  // namespace quorvex
