// The caller at this terminal, or a script of keys: the host's form for one local caller.
#pragma once

#include <functional>
#include <string>

#include "local/local_settings.h"
#include "log/log_text.h"
#include "visit/run_visit.h"

namespace quorvex {

/// The sysop's log for one local visit: the words of a line.
using LocalLog = CallerLog;

/// Runs one visit at the terminal (keys typed, raw mode) or from a script (--input, or
/// standard input that is no terminal); the exit status. At the terminal, hooks (a login)
/// run around the visit. log hears of display files the caller could not be shown; at the
/// terminal without a log file (standard error is then the caller's screen) only once the
/// terminal is put back.
int runLocalCall(const LocalSettings& settings, VisitHooks* hooks = nullptr, LocalLog log = {});

}  // namespace quorvex
