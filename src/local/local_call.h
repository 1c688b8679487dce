// The caller at this terminal, or a script of keys: the host's form for one local caller.
#pragma once

#include <functional>
#include <string>

#include "log/log_text.h"
#include "options/host_options.h"
#include "visit/run_visit.h"

namespace quorvex {

/// The sysop's log for one local visit: the words of a line.
using LocalLog = CallerLog;

/// Runs one visit at the terminal (keys typed, raw mode) or from a script (--input, or
/// standard input that is no terminal); the exit status. At the terminal, hooks (a login)
/// run around the visit. log hears of display files the caller could not be shown; at the
/// terminal without --log (standard error is then the caller's screen) only once the
/// terminal is put back.
int runLocalCall(const HostOptions& options, const std::string& modulePath,
                 VisitHooks* hooks = nullptr, LocalLog log = {});

}  // namespace quorvex
