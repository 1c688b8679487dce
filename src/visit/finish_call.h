// The end of a run for one caller, shared by the terminal form and the door.
#pragma once

#include <optional>
#include <string>

#include "visit/call.h"
#include "visit/trace.h"

namespace quorvex {

/// Added on standard error after a visit that ended with a failure message.
inline constexpr char kCheckHint[] =
    "quorvex: the visit ended with a failure message; 'quorvex --check' with the same options "
    "explains it.\n";

/// Ends a run for one caller (the terminal form, a door): the check hint after a failure
/// message, the trace closed and checked; the exit status (1 when the host or the trace
/// failed, else 0).
int finishOneCall(CallEnd end, Trace& trace, const std::optional<std::string>& traceFile);

}  // namespace quorvex
