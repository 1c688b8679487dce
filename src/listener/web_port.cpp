// The web port's row: the TLS certificate read at start and again on SIGHUP, the process of
// each browser connection (its queue: browser_queue.cpp), and 503 answers, in TLS by
// short-lived processes of their own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "listener/listener_state.h"
#include "listener/listening_ports.h"
#include "listener/watch_list.h"
#include "node/node_request.h"
#include "node/web_node.h"
#include "web/web_assets.h"
#include "web/web_connection.h"

namespace quorvex {
namespace {

/// Browsers being answered 503 in TLS at once (each takes a handshake), and how long each
/// may take; more are closed at once.
constexpr size_t kMostBusyTls = 16;
constexpr auto kBusyTlsTime = std::chrono::seconds(3);

}  // namespace

std::optional<int> WebPort::prepare(Listener&) {
  if (!options_.tlsCertificate) return std::nullopt;
  std::string error;
  tls_ = loadWebTls(*options_.tlsCertificate, *options_.tlsKey, error);
  if (tls_) return std::nullopt;
  // Each reason names the option (--tls-cert or --tls-key) whose file it is about.
  std::fprintf(stderr, "quorvex: %s\n", error.c_str());
  return 1;
}

void WebPort::logServing(Listener& listener) {
  if (tls_) {
    listener.log().line("tls: the web page over HTTPS with " + boardText(*options_.tlsCertificate));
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
  if (!options_.tlsCertificate) return;
  std::string why;
  std::shared_ptr<WebTls> fresh = loadWebTls(*options_.tlsCertificate, *options_.tlsKey, why);
  if (!fresh) {
    listener.log().line("tls: reload failed, the old certificate stays: " + boardText(why));
    return;
  }
  tls_ = std::move(fresh);
  listener.log().line("tls: certificate " + boardText(*options_.tlsCertificate) + " reloaded");
}

void WebPort::turnAway(Listener& listener, int fd, const char*) {
  refuse(listener, fd);
}

void WebPort::refuse(Listener& listener, int fd, std::string_view early) {
  if (!tls_) {
    refuseWebConnection(fd);
    return;
  }
  // On a TLS port a word in plain text is garbage to the browser: the 503 goes in TLS, from
  // a process of its own, or the connection just ends.
  if (busyTls_.size() >= kMostBusyTls) {
    hangUpWebConnection(fd);
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    listener.closeInChild(fd);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) signal(signalNumber, SIG_DFL);
    refuseTlsConnection(*tls_->server, fd, early, kBusyTlsTime);
    _exit(0);
  }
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
  pid_t pid = listener.forkChild(fd, [&] {
    close(request[0]);
    // Behind a balancer the header named the caller; otherwise the socket's peer does.
    WebArrival arrival{options_.proxyProtocol ? address : std::string(), std::string(early)};
    return runWebNode(fd, request[1], arrival, options_, listener.modulePath(), listener.log(),
                      listener.counters(), tls_);
  });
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

void WebPort::closeInChild(int keep) const {
  ListeningPort::closeInChild(keep);
  for (const PendingWeb& web : pending_) close(web.request);
  for (const WaitingWeb& web : waiting_) {
    if (web.fd != keep) close(web.fd);
  }
}

}  // namespace quorvex
