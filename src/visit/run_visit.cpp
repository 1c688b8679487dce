#include "visit/run_visit.h"

#include <exception>

#include "caller/line_caller.h"
#include "visit/enter_module.h"
#include "visit/standin_host.h"

namespace quorvex {
namespace {

/// True when the visit may begin: every hook let the caller in.
bool letIn(LineCaller* onLine, VisitSetup& setup) {
  if (onLine == nullptr) return true;
  try {
    for (VisitHooks* hooks : setup.hooks) {
      if (!hooks->beforeVisit(*onLine, setup)) return false;
    }
  } catch (const CallerHangup&) {
    return false;  // gone before the visit: nothing to record
  }
  return true;
}

/// The module for caller until it returns or the caller goes.
CallEnd runModuleFor(Caller& caller, FileSystem& files, VisitSetup& setup) {
  StandinHost host(caller, files, setup.hostData, setup.trace);
  host.downloadDirectory = setup.downloadDirectory;
  host.fileSender = setup.sendFile;
  host.hideServerPaths = setup.hideServerPaths;
  host.log = setup.log;
  host.whereabouts = setup.whereabouts;
  host.moveTo("menu");
  try {
    if (enterModule(host, files, setup.moduleArgv) == ModuleEnd::HungUp) return CallEnd::Hangup;
    return host.heldSinceInput ? CallEnd::FailureMessage : CallEnd::Quit;
  } catch (const std::exception& failure) {
    // Out of memory and the like: say so and end this call, never abort mid-screen.
    std::fprintf(setup.errors, "quorvex: the host failed: %s\n", failure.what());
    return CallEnd::Failure;
  }
}

/// A hangup told apart by why the line caller's run ended: idle, shutdown or time up.
CallEnd hangupOf(const LineCaller& caller) {
  switch (caller.cause()) {
    case HangupCause::Idle:
      return CallEnd::Idle;
    case HangupCause::Shutdown:
      return CallEnd::Shutdown;
    case HangupCause::TimeUp:
      return CallEnd::TimeUp;
    case HangupCause::None:
    case HangupCause::Line:
    case HangupCause::Sysop:
      break;
  }
  return CallEnd::Hangup;
}

void resetScreen(VisitCaller caller, const VisitSetup& setup) {
  bool colour = (setup.hostData.user.userFlags & kColourTerminal) != 0;
  const char* bytes = colour ? "\x1b[0m\r\n" : "\r\n";
  if (caller.onLine != nullptr) {
    if (!caller.onLine->line().hungUp()) caller.onLine->line().write(bytes);
    return;
  }
  try {
    caller.caller.send(bytes);
  } catch (const CallerHangup&) {
    // Nobody reads the screen any more.
  }
}

}  // namespace

CallerLimits callerLimits(const VisitSetup& setup) {
  CallerLimits limits;
  limits.idleLimit = setup.idleLimit;
  limits.stopRequested = setup.stopRequested;
  if (setup.timeLimit != Deadline::max()) {
    limits.giveUpAt = setup.timeLimit;
    limits.timeUpText = kTimeUp;
    limits.warnAt = setup.timeLimit - kTimeWarningLead;
    limits.warningText = kTimeWarning;
  }
  return limits;
}

VisitCaller::VisitCaller(LineCaller& onLine) : caller(onLine), onLine(&onLine) {}

CallEnd runVisit(VisitCaller caller, FileSystem& files, VisitSetup& setup) {
  if (caller.onLine != nullptr) caller.onLine->typeAhead(setup.typedAhead);
  if (!letIn(caller.onLine, setup)) {
    setup.trace.close();
    return CallEnd::Unvisited;
  }
  CallEnd end = runModuleFor(caller.caller, files, setup);
  if (end == CallEnd::Hangup && caller.onLine != nullptr) end = hangupOf(*caller.onLine);
  if (caller.onLine != nullptr) {
    for (auto hooks = setup.hooks.rbegin(); hooks != setup.hooks.rend(); ++hooks)
      (*hooks)->afterVisit(end);
  }
  if (setup.closingReset) resetScreen(caller, setup);
  setup.trace.close();
  return end;
}

}  // namespace quorvex
