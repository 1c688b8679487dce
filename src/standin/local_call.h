// The caller at this terminal, or a script of keys: the host's form for one local caller.
#pragma once

#include <string>

#include "standin/call.h"
#include "standin/host_options.h"

namespace quorvex {

/// Added on standard error after a visit that ended with a failure message.
inline constexpr char kCheckHint[] =
    "quorvex: the visit ended with a failure message; 'quorvex --check' with the same options "
    "explains it.\n";

/// Ends a run for one caller (the terminal form, a door): the check hint after a failure
/// message, the trace closed and checked; the exit status (1 when the host or the trace
/// failed, else 0).
int finishOneCall(CallEnd end, Trace& trace, const std::optional<std::string>& traceFile);

/// Runs one visit at the terminal (keys typed, raw mode) or from a script (--input, or
/// standard input that is no terminal); the exit status. At the terminal, hooks (a login)
/// run around the visit.
int runLocalCall(const HostOptions& options, const std::string& modulePath,
                 CallHooks* hooks = nullptr);

}  // namespace quorvex
