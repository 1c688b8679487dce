#include "app/sysop_action_log.h"

#include <cstdio>

#include "node/call_log.h"
#include "node/host_name.h"

namespace quorvex {

void logSysopAction(const HostOptions& options, const std::string& action) {
  CallLog log;
  log.machine = options.machine.value_or(hostName());
  if (options.logFile) {
    log.file = std::fopen(options.logFile->c_str(), "a");
    if (log.file == nullptr) {
      std::fprintf(stderr, "quorvex: --log: cannot append to %s; the line goes here\n",
                   options.logFile->c_str());
      log.file = stderr;
    }
  }
  log.line("sysop: " + action);
  if (log.file != stderr) std::fclose(log.file);
}

}  // namespace quorvex
