// SIGHUP: the log reopened (logrotate), and each port takes up what the sysop replaced (a
// renewed certificate).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "listener/listener_state.h"

namespace quorvex {

void Listener::reopenOnHangup() {
  reopenLog();
  for (const std::unique_ptr<ListeningPort>& port : ports) port->reopenOnHangup(*this);
}

void Listener::reopenLog() {
  if (!options.logFile) {
    log.line("SIGHUP: the log is standard error, nothing to reopen");
    return;
  }
  FILE* reopened = openLogFile(*options.logFile);
  if (reopened == nullptr) {
    log.line("warning: SIGHUP: cannot reopen the log " + boardText(*options.logFile) + ": " +
             boardText(std::strerror(errno)) + "; still writing here");
    return;
  }
  log.line("SIGHUP: reopening the log");  // the last line of the file logrotate moved away
  std::fclose(log.file);
  log.file = reopened;
  log.line("SIGHUP: log reopened");
}

}  // namespace quorvex
