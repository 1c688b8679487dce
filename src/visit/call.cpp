/*
 * Runs the module for one caller and reduces every ending to a CallEnd. The Line overload wraps
 * the line and passes on to the LineCaller overload, which applies the limits and then calls
 * runCallFor, where the host is built. A hangup comes back from there without its reason, which is
 * then taken from the line caller.
 */
#include "visit/call.h"

#include <exception>

#include "caller/line_caller.h"
#include "visit/standin_host.h"
#include "visit/visit.h"

namespace quorvex {

const char* callEndName(CallEnd end) {
  switch (end) {
    case CallEnd::Quit:
      return "quit";
    case CallEnd::Hangup:
      return "hangup";
    case CallEnd::Idle:
      return "idle";
    case CallEnd::Shutdown:
      return "shutdown";
    case CallEnd::TimeUp:
      return "timeup";
    // Both kinds of failure share one name, so the log does not tell them apart.
    case CallEnd::FailureMessage:
    case CallEnd::Failure:
      break;
  }
  return "failure";
}

CallEnd runCallFor(Caller& caller, FileSystem& files, const CallSetup& setup, Trace& trace,
                   FILE* errors) {
  StandinHost host(caller, files, setup.hostData, trace);
  host.downloadDirectory = setup.downloadDirectory;
  host.fileSender = setup.sendFile;
  host.hideServerPaths = setup.hideServerPaths;
  host.log = setup.log;
  try {
    if (runVisit(host, files, setup.moduleArgv) == VisitEnd::HungUp) return CallEnd::Hangup;
    // The module returns normally after a failure message too; heldSinceInput is what separates
    // that from a quit.
    return host.heldSinceInput ? CallEnd::FailureMessage : CallEnd::Quit;
  } catch (const std::exception& failure) {
    // Out of memory and the like: say so and end this call, never abort mid-screen.
    std::fprintf(errors, "quorvex: the host failed: %s\n", failure.what());
    return CallEnd::Failure;
  }
}

CallEnd runCall(Line& line, FileSystem& files, const CallSetup& setup, Trace& trace, FILE* errors) {
  LineCaller caller(line, setup.cp437);
  return runCall(caller, files, setup, trace, errors);
}

CallEnd runCall(LineCaller& caller, FileSystem& files, const CallSetup& setup, Trace& trace,
                FILE* errors) {
  caller.cp437 = setup.cp437;
  caller.idleLimit = setup.idleLimit;
  // Deadline::max() stands for no limit, and the caller's own time settings are then left as they
  // were.
  if (setup.timeLimit != Deadline::max()) {
    caller.giveUpAt = setup.timeLimit;
    caller.timeUpText = kTimeUp;
    caller.warnAt = setup.timeLimit - kTimeWarningLead;
    caller.warningText = kTimeWarning;
  }
  caller.stopRequested = setup.stopRequested;
  caller.typeAhead(setup.typedAhead);
  CallEnd end = runCallFor(caller, files, setup, trace, errors);
  // The cause is looked at only after a hangup, so a quit or a failure keeps its own result
  // whatever the cause says.
  if (end != CallEnd::Hangup) return end;
  if (caller.cause == HangupCause::Idle) return CallEnd::Idle;
  if (caller.cause == HangupCause::Shutdown) return CallEnd::Shutdown;
  if (caller.cause == HangupCause::TimeUp) return CallEnd::TimeUp;
  return CallEnd::Hangup;
}

}  // namespace quorvex
