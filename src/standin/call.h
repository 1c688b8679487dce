// One caller's visit over a line, the same for every way a caller arrives: the one place
// that puts the caller, the host and the module together.
#pragma once

#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/host_services.h"
#include "line/line.h"
#include "standin/trace.h"

namespace quorvex {

/// How a caller's run ended. FailureMessage: the module ended the run with one of its failure
/// messages; Failure: the host itself failed.
enum class CallEnd { Quit, FailureMessage, Hangup, Idle, Shutdown, Failure };

/// As the log names it: "quit", "hangup", "idle", "shutdown" or "failure".
const char* callEndName(CallEnd end);

struct CallSetup {
  HostData hostData;
  std::vector<std::string> moduleArgv;  // argv[0] is the module's path
  std::optional<std::string> downloadDirectory;
  bool cp437 = false;
  std::chrono::milliseconds idleLimit{0};
  const volatile sig_atomic_t* stopRequested = nullptr;
  std::string typedAhead;  // keys that came before the visit began
};

struct Caller;

/// Runs the module for caller until it returns or the caller goes, writing the trace; a
/// failure inside the host is reported on errors and ends the call.
CallEnd runCallFor(Caller& caller, FileSystem& files, const CallSetup& setup, Trace& trace,
                   FILE* errors);

/// Runs the module for the caller on line until it returns or the caller goes, writing the
/// trace; a failure inside the host is reported on errors and ends the call.
CallEnd runCall(Line& line, FileSystem& files, const CallSetup& setup, Trace& trace, FILE* errors);

}  // namespace quorvex
