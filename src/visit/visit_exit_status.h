// The end of a process that served one visit: the terminal form and the door.
#pragma once

#include <optional>
#include <string>

#include "visit/run_visit.h"
#include "visit/trace.h"

namespace quorvex {

/// Added on standard error after a visit that ended with a failure message.
inline constexpr char kCheckHint[] =
    "quorvex: the visit ended with a failure message; 'quorvex --check' with the same options "
    "explains it.\n";

/// The exit status of a process that served one visit that ended so (1 when the host failed
/// or the trace is incomplete, else 0); on standard error, the check hint after a failure
/// message and what of the trace was lost.
int exitStatusOfVisit(CallEnd end, Trace& trace, const std::optional<std::string>& traceFile);

}  // namespace quorvex
