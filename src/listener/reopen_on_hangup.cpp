// SIGHUP: the log reopened (logrotate) and the web port's certificate read again (a renewal).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "listener/listener_state.h"

namespace quorvex {

void Listener::reopenOnHangup() {
  reopenLog();
  reloadTls();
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

void Listener::reloadTls() {
  if (!options.tlsCertificate) return;
  std::string why;
  std::shared_ptr<WebTls> fresh = loadWebTls(*options.tlsCertificate, *options.tlsKey, why);
  if (!fresh) {
    log.line("tls: reload failed, the old certificate stays: " + boardText(why));
    return;
  }
  tls = std::move(fresh);
  log.line("tls: certificate " + boardText(*options.tlsCertificate) + " reloaded");
}

}  // namespace quorvex
