#include "app/sysop_action_log.h"

#include <cstdio>

#include "listener/control_client.h"
#include "log/call_log.h"
#include "node/host_name.h"

namespace quorvex {

namespace {

/// The reply of the board running in --board's folder to request; not reached without one.
ControlReply askBoard(const HostOptions& options, const std::string& request) {
  if (!options.boardDirectory) return {};
  return askRunningBoard(*options.boardDirectory, request);
}

/// The line written by this process, where the board would write it.
void logHere(const HostOptions& options, const LogText& action) {
  CallLog log;
  log.machine = options.machine.value_or(hostName());
  if (options.logFile) {
    log.file = openLogFile(*options.logFile);
    if (log.file == nullptr) {
      std::fprintf(stderr, "quorvex: --log: cannot append to %s; the line goes here\n",
                   options.logFile->c_str());
      log.file = stderr;
    }
  }
  log.line("sysop: " + action);
  if (log.file != stderr) std::fclose(log.file);
}

}  // namespace

void logSysopAction(const HostOptions& options, const LogText& action) {
  ControlReply reply = askBoard(options, "sysop " + action.text());
  if (reply.reached && reply.ok) return;
  // A board that answered but did not log it (it keeps no node records) is told of in passing.
  if (reply.reached) std::fprintf(stderr, "quorvex: the running board: %s\n", reply.body.c_str());
  logHere(options, action);
}

std::string endCallsOfRemoved(const HostOptions& options, const std::string& handle) {
  ControlReply reply = askBoard(options, "removed " + handle);
  if (reply.reached && !reply.ok) {
    std::fprintf(stderr, "quorvex: the running board: %s\n", reply.body.c_str());
  }
  return reply.reached && reply.ok ? reply.body : "";
}

}  // namespace quorvex
