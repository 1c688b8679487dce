// The web port's row: the TLS certificate read at start and again on SIGHUP, the process of
// each browser connection (its queue: browser_queue.cpp), and 503 answers, in TLS by
// short-lived processes of their own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "listener/listener_state.h"
#include "listener/listening_ports.h"
#include "listener/watch_list.h"
#include "node/handed_bytes.h"
#include "node/node_request.h"
#include "web/web_assets.h"
#include "web/web_connection.h"
#include "web/web_tls.h"

namespace quorvex {
namespace {

/// Browsers being answered 503 in TLS at once (each takes a handshake); more are closed at
/// once.
constexpr size_t kMostBusyTls = 16;

}  // namespace

bool WebPort::handTlsFiles(std::string& why) {
  std::optional<WebTlsPem> pem = readWebTlsFiles(*settings_.tlsCertificate, *settings_.tlsKey, why);
  if (!pem) return false;
  int certificate = sealedBytes("quorvex-tls-certificate", pem->certificate);
  int key = certificate >= 0 ? sealedBytes("quorvex-tls-key", pem->key) : -1;
  if (key < 0) {
    why = std::string("cannot hand the certificate to the web port's processes: ") +
          std::strerror(errno);
    if (certificate >= 0) close(certificate);
    return false;
  }
  // The processes started with the old ones keep theirs; those from now on get the new.
  if (certificate_ >= 0) close(certificate_);
  if (key_ >= 0) close(key_);
  certificate_ = certificate;
  key_ = key;
  return true;
}

void WebPort::handTls(NodeHandover& handover) const {
  handover.certificate = certificate_;
  handover.key = key_;
  handover.tlsPlugin = plugin_;
}

std::optional<int> WebPort::prepare(Listener&) {
  if (!settings_.tlsCertificate) return std::nullopt;
  std::string error;
  if (handTlsFiles(error)) {
    // Handed to each process, which may run as a user who cannot reach the file by name.
    plugin_ = openTlsPluginFile();
    return std::nullopt;
  }
  // Each reason names the option (--tls-cert or --tls-key) whose file it is about.
  std::fprintf(stderr, "quorvex: %s\n", error.c_str());
  return 1;
}

void WebPort::logServing(Listener& listener) {
  if (certificate_ >= 0) {
    listener.log().line("tls: the web page over HTTPS with " +
                        boardText(*settings_.tlsCertificate));
  }
  if (socket() >= 0 && !webPageBuilt()) {
    // The page still answers, saying how to build it, so the sysop sees the cause either way.
    listener.log().line(
        "warning: the web page was built without its terminal (npm could not fetch it); "
        "rebuild with nodejs and npm");
  }
}

void WebPort::reopenOnHangup(Listener& listener) {
  // A renewal: for connections from now on; when they cannot be read the old ones stay.
  if (!settings_.tlsCertificate) return;
  std::string why;
  if (!handTlsFiles(why)) {
    listener.log().line("tls: reload failed, the old certificate stays: " + boardText(why));
    return;
  }
  listener.log().line("tls: certificate " + boardText(*settings_.tlsCertificate) + " reloaded");
}

void WebPort::turnAway(Listener& listener, int fd, const char*) {
  refuse(listener, fd);
}

void WebPort::refuse(Listener& listener, int fd, std::string_view early) {
  if (certificate_ < 0) {
    refuseWebConnection(fd);
    return;
  }
  // On a TLS port a word in plain text is garbage to the browser: the 503 goes in TLS, from
  // a process of its own, or the connection just ends.
  if (busyTls_.size() >= kMostBusyTls) {
    hangUpWebConnection(fd);
    return;
  }
  // Only the certificate, its key and the caller: nothing else of the listener's.
  NodeHandover handover;
  handover.role = NodeRole::TlsBusy;
  handover.connection = fd;
  if (!early.empty()) handover.early = sealedBytes("quorvex-early", early);
  handTls(handover);
  pid_t pid = listener.startProcess(handover);
  Listener::closeHandover(handover);
  if (pid < 0) {
    hangUpWebConnection(fd);
    return;
  }
  close(fd);
  busyTls_.push_back(pid);
}

pid_t WebPort::startNode(Listener& listener, int fd, int, const std::string& address,
                         std::string_view early) {
  int request[2];
  if (!makeNodeRequestPair(request)) {
    listener.log().callerLine({0, address},
                              "cannot serve on the web: " + boardText(std::strerror(errno)));
    return -1;
  }
  NodeHandover handover = listener.handoverFor(NodeRole::Web, fd, early);
  // Behind a balancer the header named the caller; otherwise the socket's peer does.
  handover.words = {settings_.proxyProtocol ? address : std::string()};
  handover.request = request[1];
  handTls(handover);
  pid_t pid = listener.startProcess(handover);
  Listener::closeHandover(handover);
  if (pid < 0) {
    listener.log().callerLine({0, address},
                              "cannot serve on the web: " + boardText(std::strerror(errno)));
    close(request[0]);
    close(request[1]);
    return -1;
  }
  close(request[1]);
  pending_.push_back(PendingWeb{pid, request[0], address});
  countFor(pendingFrom_, address, +1);
  return pid;
}

void WebPort::watch(WatchList& watch) const {
  for (const PendingWeb& web : pending_) watch.fds.push_back({web.request, POLLIN, 0});
  if (!waiting_.empty()) {
    watch.wakeAt = std::min(watch.wakeAt, waiting_.front().deadline);
    watch.wakeAt = std::min(watch.wakeAt, nextTakeBack());
  }
}

bool WebPort::childEnded(Listener&, pid_t pid) {
  auto busy = std::find(busyTls_.begin(), busyTls_.end(), pid);
  if (busy != busyTls_.end()) {
    busyTls_.erase(busy);
    return true;
  }
  // A process that ended before asking must never be granted a node after all.
  auto web = std::find_if(pending_.begin(), pending_.end(),
                          [pid](const PendingWeb& entry) { return entry.pid == pid; });
  if (web == pending_.end()) return false;
  forgetPending(web);
  return true;
}

void WebPort::stopTakingCallers() {
  closeSocket();
  for (const WaitingWeb& web : waiting_) close(web.fd);
  waiting_.clear();
  waitingFrom_.clear();
  // Processes that are no callers yet only serve files: they end at once.
  for (const PendingWeb& web : pending_) {
    kill(web.pid, SIGKILL);
    close(web.request);
  }
  for (const PendingWeb& web : pending_) waitpid(web.pid, nullptr, 0);
  pending_.clear();
  pendingFrom_.clear();
  for (pid_t pid : busyTls_) kill(pid, SIGKILL);
  for (pid_t pid : busyTls_) waitpid(pid, nullptr, 0);
  busyTls_.clear();
}

}  // namespace quorvex
