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
  for (const std::unique_ptr<ListeningPort>& port : ports_) port->reopenOnHangup(*this);
}

void Listener::reopenLog() {
  if (!settings_.logFile) {
    log_.line("SIGHUP: the log is standard error, nothing to reopen");
    return;
  }
  FILE* reopened = openLogFile(*settings_.logFile);
  if (reopened == nullptr) {
    log_.line("warning: SIGHUP: cannot reopen the log " + boardText(*settings_.logFile) + ": " +
              boardText(std::strerror(errno)) + "; still writing here");
    return;
  }
  log_.line("SIGHUP: reopening the log");  // the last line of the file logrotate moved away
  std::fclose(log_.file);
  log_.file = reopened;
  log_.line("SIGHUP: log reopened");
}

}  // namespace quorvex
