// One caller's visit, the same for every form of the host: the one place that puts the
// caller, the host and the module together.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "caller/caller.h"
#include "caller/line_caller.h"
#include "host/file_system.h"
#include "host/host_services.h"
#include "line/line.h"
#include "log/log_text.h"
#include "visit/file_sender.h"
#include "visit/trace.h"

namespace quorvex {

/// How a caller's run ended. Unvisited: the caller went, or was refused, before the visit
/// began (at a login); FailureMessage: the module ended the run with one of its failure
/// messages; TimeUp: the caller's time ran out; Failure: the host itself failed.
enum class CallEnd { Unvisited, Quit, FailureMessage, Hangup, Idle, Shutdown, TimeUp, Failure };

struct VisitSetup;

/// What a form does around a visit: a login before it, the visit recorded after it.
struct VisitHooks {
  virtual ~VisitHooks() = default;
  /// Before the module starts, with the caller on the line and the visit's limits applied;
  /// may change setup (the previous call, the character set, how files are sent). False, or
  /// the caller hanging up, ends the call unvisited.
  virtual bool beforeVisit(LineCaller& caller, VisitSetup& setup) = 0;
  /// After a visit that began, however it ended; once.
  virtual void afterVisit(CallEnd end) = 0;
};

/// Everything a visit is run with, built by each form.
struct VisitSetup {
  HostData hostData;
  std::vector<std::string> moduleArgv;  // argv[0] is the module's path: see moduleArgv()
  std::optional<std::string> downloadDirectory;
  FileSender sendFile;  // when set, sent files go this way instead of the download directory
  bool cp437 = false;
  // The limits a caller on a line is built with (callerLimits).
  std::chrono::milliseconds idleLimit{0};
  Deadline timeLimit = Deadline::max();  // when the caller's time runs out (told a minute before)
  const volatile sig_atomic_t* stopRequested = nullptr;  // set when the board goes down
  std::string typedAhead;                                // keys that came before the visit began
  bool hideServerPaths = false;  // callers from elsewhere: no path of the board's files shown
  /// The sysop's log, for display files a caller should have seen but could not.
  CallerLog log;
  /// Told where the caller is in the visit, for the sysop's view of who is on: "menu",
  /// "reading NAME", "downloading NAME".
  std::function<void(const std::string&)> whereabouts;
  /// What the form does around the visit (a caller on a line only): before it, each in turn
  /// until one does not let the caller in; after it, in the opposite order (so the first,
  /// a login, records last), when all did.
  std::vector<VisitHooks*> hooks;
  /// After the visit, colours reset and the row ended, so that what comes next (a shell
  /// prompt, the board's screen, the client's "connection closed") does not start beside the
  /// closing title in its colour. Off where the raw terminal does it as it is put back.
  bool closingReset = true;
  Trace trace;            // opened by the form (or its hook), closed when the visit ends
  FILE* errors = stderr;  // where a failure inside the host is reported
};

/// Who a visit is for: a caller on a line (every real caller), or a script of keys, which
/// has no line and so no limits, typed-ahead keys or hooks.
struct VisitCaller {
  VisitCaller(LineCaller& onLine);
  VisitCaller(Caller& script) : caller(script) {}

  Caller& caller;
  LineCaller* onLine = nullptr;
};

/// The limits of setup (idle time, the visit's time and its warning, the shutdown flag) for
/// the caller on a line who makes the visit; the form adds its own (control keys, the sysop).
CallerLimits callerLimits(const VisitSetup& setup);

/// Runs one visit on a caller built for it (callerLimits, and setup's character set): the
/// typed-ahead keys of setup taken first, the before-visit hook, the module until it returns or the
/// caller goes, the after-visit hook, the closing reset and the trace closed. A failure inside the
/// host is reported on setup.errors and ends the call.
CallEnd runVisit(VisitCaller caller, FileSystem& files, VisitSetup& setup);

}  // namespace quorvex
