// The caller at this terminal, or a script of keys: the host's form for one local caller.
#pragma once

#include <string>

#include "options/host_options.h"
#include "visit/run_visit.h"

namespace quorvex {

/// Runs one visit at the terminal (keys typed, raw mode) or from a script (--input, or
/// standard input that is no terminal); the exit status. At the terminal, hooks (a login)
/// run around the visit.
int runLocalCall(const HostOptions& options, const std::string& modulePath,
                 VisitHooks* hooks = nullptr);

}  // namespace quorvex
