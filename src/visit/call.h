// One caller's visit over a line, the same for every way a caller arrives: the one place
// that puts the caller, the host and the module together.
#pragma once

#include <signal.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/host_services.h"
#include "line/line.h"
#include "visit/file_sender.h"
#include "visit/trace.h"

namespace quorvex {

/// How a caller's run ended. FailureMessage: the module ended the run with one of its failure
/// messages; TimeUp: the caller's time ran out; Failure: the host itself failed.
enum class CallEnd { Quit, FailureMessage, Hangup, Idle, Shutdown, TimeUp, Failure };

/// As the log names it: "quit", "hangup", "idle", "shutdown", "timeup" or "failure".
const char* callEndName(CallEnd end);

struct CallSetup {
  HostData hostData;
  std::vector<std::string> moduleArgv;  // argv[0] is the module's path
  std::optional<std::string> downloadDirectory;
  FileSender sendFile;  // when set, sent files go this way instead of the download directory
  bool cp437 = false;
  std::chrono::milliseconds idleLimit{0};
  Deadline timeLimit = Deadline::max();  // when the caller's time runs out (told a minute before)
  const volatile sig_atomic_t* stopRequested = nullptr;
  std::string typedAhead;        // keys that came before the visit began
  bool hideServerPaths = false;  // callers from elsewhere: no path of the board's files shown
  /// The sysop's log, for display files a caller should have seen but could not.
  std::function<void(const std::string&)> log;
};

struct Caller;

/// Runs the module for caller until it returns or the caller goes, writing the trace; a
/// failure inside the host is reported on errors and ends the call.
CallEnd runCallFor(Caller& caller, FileSystem& files, const CallSetup& setup, Trace& trace,
                   FILE* errors);

struct LineCaller;

/// What a form of the host may do around a visit: a login before it, a record after it.
struct CallHooks {
  virtual ~CallHooks() = default;
  /// Before the module starts, with the caller on the line; false ends the call unvisited.
  virtual bool beforeVisit(LineCaller& caller, CallSetup& setup) = 0;
  /// After the visit, however it ended.
  virtual void afterVisit(CallEnd end) = 0;
};

/// Runs the module for a caller already on the line (after a login, say) until it returns or
/// the caller goes; the shutdown flag, idle limit and typed-ahead keys of setup are applied.
CallEnd runCall(LineCaller& caller, FileSystem& files, const CallSetup& setup, Trace& trace,
                FILE* errors);

/// Runs the module for the caller on line until it returns or the caller goes, writing the
/// trace; a failure inside the host is reported on errors and ends the call.
CallEnd runCall(Line& line, FileSystem& files, const CallSetup& setup, Trace& trace, FILE* errors);

}  // namespace quorvex
