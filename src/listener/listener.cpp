#include "listener/listener.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <tuple>
#include <unordered_map>

#include "accounts/spooled_store.h"
#include "host/real_file_system.h"
#include "line/poll_timeout.h"
#include "listener/listen_address.h"
#include "listener/node_table.h"
#include "listener/text_page.h"
#include "node/call_log.h"
#include "node/node.h"
#include "node/node_endings.h"
#include "node/node_request.h"
#include "node/ssh_node.h"
#include "node/web_node.h"
#include "proxy/proxy_header.h"
#include "ssh/ssh_line.h"
#include "ssh/ssh_server.h"
#include "transfer/zmodem_send.h"
#include "visit/board_check.h"
#include "visit/board_counters.h"
#include "web/caller_address.h"
#include "web/web_assets.h"
#include "web/web_tls.h"

namespace quorvex {
namespace {

/// How long nodes have to end after being told the board goes down.
constexpr auto kShutdownGrace = std::chrono::seconds(5);
/// How often the spool is written to the database while it holds visits.
constexpr auto kSpoolFlushEvery = std::chrono::seconds(30);
/// How long a balancer has for the PROXY header of a connection.
constexpr auto kProxyHeaderWait = std::chrono::seconds(5);
/// Connections still owing their header at once; more are closed.
constexpr size_t kMostPendingHeaders = 256;
/// SSH callers being told at once that the board is busy (each takes a key exchange); more
/// are closed at once.
constexpr size_t kMostBusySsh = 16;
/// How long telling a busy SSH caller may take.
constexpr auto kBusySshTime = std::chrono::seconds(10);
/// Browser connections not (yet) WebSocket callers at once, and how many of them one address
/// may hold (a page load takes a few); more wait their turn.
constexpr size_t kMostPendingWeb = 16;
constexpr int kPendingWebPerAddress = 4;
/// Connections one address may have waiting for their turn; more are answered 503 at once.
constexpr int kWaitingWebPerAddress = 16;
/// Browser connections waiting for their turn at once, and how long each may wait; beyond
/// either they are answered 503. A burst of callers is served in turn rather than refused.
constexpr size_t kMostWaitingWeb = 256;
constexpr auto kWebTurnWait = std::chrono::seconds(5);
/// Connections taken from one listening socket before the others have their turn: a burst of
/// telnet callers must not keep browser callers, node requests and checks waiting.
constexpr int kAcceptsPerTurn = 64;
/// Metrics answers in progress at once, each in a child of its own; more are closed at once,
/// so a flood of scrapes never forks more than this.
constexpr size_t kMostMetricsAnswers = 4;

using Clock = std::chrono::steady_clock;

int wakeWrite = -1;  // the self-pipe the signal handlers write to
volatile sig_atomic_t stopping = 0;
volatile sig_atomic_t hungUp = 0;  // SIGHUP came: the sysop asks the board to reopen its files

void onSignal(int signalNumber) {
  int saved = errno;
  if (signalNumber == SIGHUP) {
    hungUp = 1;
  } else if (signalNumber != SIGCHLD) {
    stopping = 1;
  }
  char byte = 0;
  [[maybe_unused]] ssize_t ignored = ::write(wakeWrite, &byte, 1);
  errno = saved;
}

bool makeWakePipe(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  wakeWrite = ends[1];
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  for (int signalNumber : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) {
    sigaction(signalNumber, &action, nullptr);
  }
  return true;
}

/// Tells a caller who cannot be served why, without ever waiting on them, and hangs up.
void turnAway(int fd, const char* text) {
  std::string bytes = std::string("\r\n") + text + "\r\n";
  [[maybe_unused]] ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  close(fd);
}

/// Whole seconds from start until now, for the log.
long secondsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
}

/// How a node ended, for the log and the counters.
struct NodeEnd {
  int status;  // the node's exit status (NodeStatus), -1 for one killed without a known end
  long seconds;
  const char* how;
};

/// How node ended with waitStatus: its exit status; for a node killed, the ending it noted
/// before (its caller's real one), else a shutdown when killedAtShutdown, else a failure.
NodeEnd endOf(const Node& node, int waitStatus, bool killedAtShutdown = false) {
  if (WIFEXITED(waitStatus)) {
    int status = WEXITSTATUS(waitStatus);
    return {status, secondsSince(node.start), nodeEndName(status)};
  }
  if (std::optional<NodeEnding> noted = nodeEnding(node.number)) {
    long seconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(noted->at - node.start).count());
    return {noted->status, std::max(seconds, 0L), nodeEndName(noted->status)};
  }
  if (killedAtShutdown) return {kNodeShutdown, secondsSince(node.start), "shutdown"};
  return {-1, secondsSince(node.start), "failure"};
}

/// Counts the visit of a node that ended so, unless its caller never reached the bulletins.
void countVisit(const NodeEnd& end) {
  BoardCounters* counters = boardCounters();
  if (counters == nullptr) return;
  switch (end.status) {
    case kNodeNoVisit:
      return;
    case kNodeQuit:
      ++counters->visitsQuit;
      return;
    case kNodeHangup:
      ++counters->visitsHangup;
      return;
    case kNodeIdle:
      ++counters->visitsIdle;
      return;
    case kNodeShutdown:
      ++counters->visitsShutdown;
      return;
  }
  ++counters->visitsFailure;
}

/// Which of the listening ports a caller came to.
enum class CallerPort { Telnet, Web, Ssh };

/// How long a header read in part waits before its socket is looked at again: an SSH
/// caller's header is only peeked at, so the socket stays readable until it is whole.
constexpr auto kPeekAgain = std::chrono::milliseconds(10);

/// A connection through the balancer whose PROXY header has not all arrived.
struct PendingHeader {
  int fd;
  std::string balancer;
  Clock::time_point deadline;
  ProxyHeaderReader reader;
  CallerPort port = CallerPort::Telnet;
  Clock::time_point peekAt{};  // SSH: not looked at again before this
};

/// A browser connection's process that has not asked for a node: it serves the page's files
/// until its connection becomes a WebSocket caller, or ends.
struct PendingWeb {
  pid_t pid;
  int request;  // the listener's end of the node request pair
  std::string address;
};

/// A browser connection taken while the pending ones were at their bound.
struct WaitingWeb {
  int fd;
  std::string address;
  std::string early;
  Clock::time_point deadline;
};

/// True when address is one of allowed, or loopback when allowed is empty.
bool permittedBalancer(const std::string& address, const std::vector<std::string>& allowed) {
  if (allowed.empty()) return address.starts_with("127.") || address == "::1";
  return std::any_of(allowed.begin(), allowed.end(),
                     [&](const std::string& entry) { return normalAddress(entry) == address; });
}

struct Listener {
  Listener(const HostOptions& options, const std::string& modulePath)
      : options(options), modulePath(modulePath) {}

  const HostOptions& options;
  const std::string& modulePath;
  int listening = -1;
  int webListening = -1;
  int sshListening = -1;
  std::unique_ptr<SshServer> ssh;  // the host key, with --listen-ssh
  std::shared_ptr<WebTls> tls;     // the web port's certificate, with --tls-cert
  int health = -1;
  int metrics = -1;
  int wake[2] = {-1, -1};
  NodeTable table;
  CallLog log;
  std::vector<PendingHeader> pending;
  std::vector<PendingWeb> webPending;
  std::deque<WaitingWeb> webWaiting;
  std::vector<pid_t> busySsh;  // the processes telling SSH callers the board is busy
  // Each address's pending and waiting browser connections, none kept at 0.
  std::unordered_map<std::string, int> webPendingFrom, webWaitingFrom;
  bool draining = false;
  pid_t spoolWriter = -1;             // the child writing the spool to the database, if one runs
  std::vector<pid_t> metricsAnswers;  // the children answering a metrics request
  bool spoolChecked = false;
  Clock::time_point nextSpoolFlush = Clock::time_point::max();

  /// Takes the connections waiting on the listening socket of port, up to a turn's worth.
  void acceptCallers(int socket, CallerPort port);
  /// Hands a browser connection from address to a process of its own, or lets it wait its
  /// turn while the pending ones are at their bound.
  void startWebConnection(int fd, const std::string& address, std::string_view early = {});
  /// Forks the process for a browser connection.
  void forkWebConnection(int fd, const std::string& address, std::string_view early);
  /// Starts waiting connections as pending ones leave, each address within its share; answers
  /// 503 to those waiting too long.
  void serveWaitingWeb();
  /// True when a browser connection from address may have a process of its own now.
  bool webRoomFor(const std::string& address) const;
  /// Forgets the pending browser process at it (its request end closed).
  void forgetPendingWeb(std::vector<PendingWeb>::iterator it);
  /// Answers every pending browser process that asks for a node, and forgets those that ended.
  void answerNodeRequests(const std::vector<int>& readable);
  /// A caller from address to port, ready to be served on fd, with bytes already read from
  /// them.
  void admit(int fd, const std::string& address, std::string_view early, CallerPort port);
  /// Tells a caller who cannot be served why, over SSH in a short-lived process of its own.
  void turnAwayFrom(int fd, CallerPort port, const char* text);
  /// Reads an SSH caller's header without taking a byte beyond it (libssh reads the rest
  /// from the socket itself); false when the connection is gone.
  bool peekHeader(PendingHeader& call);
  /// Reads what has come of pending headers; admits or closes those that are complete,
  /// broken or late.
  void readPendingHeaders(const std::vector<int>& readable);
  /// Answers every waiting agent check with this machine's state.
  void answerHealthChecks();
  /// Serves every waiting metrics request, each in a short-lived child.
  void answerMetrics();
  /// Starts node number for the caller on fd, who came to port.
  void startNode(int fd, int number, const std::string& address, std::string_view early,
                 CallerPort port);
  /// Writes the spool to the database in a child of its own (a database that does not
  /// answer must never hold the accept loop), when it is time to.
  void flushSpoolWhenDue();
  /// Closes every descriptor a child must not keep, all but keep.
  void closeInChild(int keep = -1);
  /// Logs and frees every node that has ended; how many did.
  int reapNodes();
  /// Tells every node to end, waits for them within the grace time, then kills the rest.
  void shutDown();
  /// SIGHUP, the one place a running board takes up what the sysop replaced, serving on.
  void reopenOnHangup();
  /// Reopens the --log file (logrotate moved it away); keeps the old one when it cannot.
  void reopenLog();
  /// Reads the web port's certificate and key again (a renewal), for connections from now
  /// on; when they cannot be read the old ones stay, and the log says why.
  void reloadTls();
};

void Listener::reopenOnHangup() {
  reopenLog();
  reloadTls();
}

void Listener::reopenLog() {
  if (!options.logFile) {
    log.line("SIGHUP: the log is standard error, nothing to reopen");
    return;
  }
  FILE* reopened = std::fopen(options.logFile->c_str(), "a");
  if (reopened == nullptr) {
    log.line("warning: SIGHUP: cannot reopen the log " + *options.logFile + ": " +
             std::strerror(errno) + "; still writing here");
    return;
  }
  log.line("SIGHUP: reopening the log");  // the last line of the file logrotate moved away
  std::fclose(log.file);
  log.file = reopened;
  log.line("SIGHUP: log reopened");
}

void Listener::acceptCallers(int socket, CallerPort port) {
  const bool web = port == CallerPort::Web;
  for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
    int fd = accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN, or a connection that went before it was taken
    }
    std::string address = peerAddress(fd);
    if (!options.proxyProtocol) {
      if (web) {
        startWebConnection(fd, address);
      } else {
        admit(fd, address, {}, port);
      }
    } else if (!permittedBalancer(address, options.proxyFrom)) {
      log.line("refused " + address + ": not a balancer allowed to send a PROXY header");
      close(fd);
    } else if (pending.size() >= kMostPendingHeaders) {
      log.line("refused " + address + ": too many connections owe their PROXY header");
      close(fd);
    } else {
      pending.push_back(PendingHeader{fd, address, Clock::now() + kProxyHeaderWait, {}, port});
    }
  }
}

void Listener::admit(int fd, const std::string& address, std::string_view early, CallerPort port) {
  int number = table.admit(address);
  if (number <= 0) {
    log.connected(address, 0);
    turnAwayFrom(fd, port, number == 0 ? kAllLinesBusy : kAddressBusy);
    log.disconnected(address, 0, 0, "busy");
    return;
  }
  startNode(fd, number, address, early, port);
}

void Listener::turnAwayFrom(int fd, CallerPort port, const char* text) {
  if (port != CallerPort::Ssh) {
    turnAway(fd, text);
    return;
  }
  // A text before the SSH greeting is never shown: the client sees it only after a key
  // exchange, as the reason the connection ends.
  if (busySsh.size() >= kMostBusySsh) {
    close(fd);
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    closeInChild(fd);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) signal(signalNumber, SIG_DFL);
    turnAwaySshCaller(*ssh, fd, text, kBusySshTime);
    _exit(0);
  }
  close(fd);
  if (pid > 0) busySsh.push_back(pid);
}

bool Listener::peekHeader(PendingHeader& call) {
  char buffer[kMaxProxyHeaderBytes];
  ssize_t got = recv(call.fd, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return false;
  if (got < 0) return true;
  ProxyHeaderReader fresh;
  const ProxyReading& reading = fresh.feed(std::string_view(buffer, static_cast<size_t>(got)));
  if (reading.status == ProxyStatus::NeedMore) {
    call.peekAt = Clock::now() + kPeekAgain;
    return true;
  }
  if (reading.status == ProxyStatus::Done) {
    // Takes exactly the header, which is there whole: only the caller's bytes stay.
    size_t used = reading.used;
    while (used > 0) {
      ssize_t taken = recv(call.fd, buffer, used, MSG_DONTWAIT);
      if (taken <= 0) return false;
      used -= static_cast<size_t>(taken);
    }
  }
  call.reader = std::move(fresh);
  return true;
}

void Listener::readPendingHeaders(const std::vector<int>& readable) {
  for (size_t i = 0; i < pending.size();) {
    PendingHeader& call = pending[i];
    bool gone = false;
    const bool arrived = std::find(readable.begin(), readable.end(), call.fd) != readable.end();
    if (arrived && call.port == CallerPort::Ssh) {
      gone = !peekHeader(call);
    } else if (arrived) {
      char buffer[1024];
      ssize_t got = recv(call.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        call.reader.feed(std::string_view(buffer, static_cast<size_t>(got)));
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        gone = true;
      }
    }
    if (call.reader.reading().status == ProxyStatus::NeedMore &&
        (gone || Clock::now() >= call.deadline)) {
      call.reader.finish();
    }
    const ProxyReading& reading = call.reader.reading();
    if (reading.status == ProxyStatus::NeedMore) {
      ++i;
      continue;
    }
    if (reading.status == ProxyStatus::Invalid) {
      log.line("refused " + call.balancer + ": " + reading.reason);
      close(call.fd);
    } else if (reading.origin == ProxyOrigin::Local) {
      close(call.fd);  // the balancer's own check of the port, not a caller
    } else {
      std::string address =
          reading.origin == ProxyOrigin::Relayed ? formatAddress(reading.source) : call.balancer;
      if (call.port == CallerPort::Web) {
        startWebConnection(call.fd, address, call.reader.rest());
      } else if (call.port == CallerPort::Ssh) {
        admit(call.fd, address, {}, call.port);
      } else {
        admit(call.fd, address, call.reader.rest(), call.port);
      }
    }
    pending.erase(pending.begin() + static_cast<long>(i));
  }
}

void Listener::answerHealthChecks() {
  for (;;) {
    int fd = accept4(health, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bool full = table.busy() >= table.maxNodes;
    const char* state = draining ? "drain\n" : full ? "down\n" : "up\n";
    [[maybe_unused]] ssize_t sent =
        send(fd, state, std::strlen(state), MSG_DONTWAIT | MSG_NOSIGNAL);
    close(fd);
  }
}

void Listener::answerMetrics() {
  for (;;) {
    int fd = accept4(metrics, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (metricsAnswers.size() >= kMostMetricsAnswers) {
      close(fd);
      continue;
    }
    int busy = table.busy();
    pid_t pid = fork();
    if (pid > 0) metricsAnswers.push_back(pid);
    if (pid == 0) {
      closeInChild(fd);
      // A child of its own, so a slow scraper never holds the listener.
      serveTextPage(fd, [&](std::string_view target) -> std::optional<std::string> {
        if (target != "/metrics" || boardCounters() == nullptr) return std::nullopt;
        return metricsText(*boardCounters(), busy, table.maxNodes - busy);
      });
      _exit(0);
    }
    close(fd);
  }
}

void Listener::flushSpoolWhenDue() {
  if (spoolWriter > 0 || Clock::now() < nextSpoolFlush) return;
  nextSpoolFlush = Clock::now() + kSpoolFlushEvery;
  BoardCounters* counters = boardCounters();
  // After the pass at start, only while visits wait in the spool.
  if (spoolChecked && counters != nullptr && counters->spoolLength <= 0) return;
  spoolChecked = true;
  pid_t pid = fork();
  if (pid != 0) {
    spoolWriter = pid;
    return;
  }
  closeInChild();
  std::string error;
  std::unique_ptr<AccountStore> store =
      openAccountStore(*options.usersFile, options.spoolFile, error);
  if (!store) _exit(1);
  SpoolFlush flushed = flushSpoolIfAny(*store);
  if (counters != nullptr) counters->spoolLength = flushed.pending;
  if (flushed.written > 0 || flushed.error) {
    log.line("spool: " + std::to_string(flushed.written) + " visits written, " +
             std::to_string(flushed.pending) + " waiting" +
             (flushed.error ? " (" + *flushed.error + ")" : std::string()));
  }
  _exit(0);
}

void Listener::closeInChild(int keep) {
  for (int fd : {listening, webListening, sshListening, health, metrics, wake[0], wake[1]}) {
    if (fd >= 0) close(fd);
  }
  for (const PendingHeader& call : pending) {
    if (call.fd != keep) close(call.fd);
  }
  for (const PendingWeb& web : webPending) close(web.request);
  for (const WaitingWeb& web : webWaiting) {
    if (web.fd != keep) close(web.fd);
  }
}

/// Counts one more (by +1) or one fewer (-1) for address in counts.
void countFor(std::unordered_map<std::string, int>& counts, const std::string& address, int by) {
  auto it = counts.try_emplace(address, 0).first;
  it->second += by;
  if (it->second <= 0) counts.erase(it);
}

int countOf(const std::unordered_map<std::string, int>& counts, const std::string& address) {
  auto it = counts.find(address);
  return it == counts.end() ? 0 : it->second;
}

bool Listener::webRoomFor(const std::string& address) const {
  if (webPending.size() >= kMostPendingWeb) return false;
  // A trusted proxy carries every caller behind it: the share is for callers themselves.
  if (std::any_of(options.trustedProxies.begin(), options.trustedProxies.end(),
                  [&](const std::string& proxy) { return normalAddress(proxy) == address; })) {
    return true;
  }
  return countOf(webPendingFrom, address) < kPendingWebPerAddress;
}

void Listener::startWebConnection(int fd, const std::string& address, std::string_view early) {
  // Those waiting are served first whenever there is room, so any still waiting have none.
  bool queued = countOf(webWaitingFrom, address) > 0;
  if (!queued && webRoomFor(address)) {
    forkWebConnection(fd, address, early);
  } else if (webWaiting.size() < kMostWaitingWeb &&
             countOf(webWaitingFrom, address) < kWaitingWebPerAddress) {
    webWaiting.push_back(WaitingWeb{fd, address, std::string(early), Clock::now() + kWebTurnWait});
    countFor(webWaitingFrom, address, +1);
  } else {
    refuseWebConnection(fd);
  }
}

void Listener::serveWaitingWeb() {
  // In order of arrival, skipping those whose address holds its share already.
  for (auto it = webWaiting.begin();
       it != webWaiting.end() && webPending.size() < kMostPendingWeb;) {
    if (!webRoomFor(it->address)) {
      ++it;
      continue;
    }
    WaitingWeb web = std::move(*it);
    it = webWaiting.erase(it);
    countFor(webWaitingFrom, web.address, -1);
    forkWebConnection(web.fd, web.address, web.early);
  }
  // Still in order of arrival, so the first waiting is always the first to give up.
  while (!webWaiting.empty() && Clock::now() >= webWaiting.front().deadline) {
    refuseWebConnection(webWaiting.front().fd);
    countFor(webWaitingFrom, webWaiting.front().address, -1);
    webWaiting.pop_front();
  }
}

void Listener::forgetPendingWeb(std::vector<PendingWeb>::iterator it) {
  close(it->request);
  countFor(webPendingFrom, it->address, -1);
  webPending.erase(it);
}

void Listener::forkWebConnection(int fd, const std::string& address, std::string_view early) {
  int request[2];
  if (!makeNodeRequestPair(request)) {
    log.line("cannot serve " + address + " on the web: " + std::strerror(errno));
    refuseWebConnection(fd);
    return;
  }
  pid_t pid = fork();
  if (pid < 0) {
    log.line("cannot serve " + address + " on the web: " + std::strerror(errno));
    close(request[0]);
    close(request[1]);
    refuseWebConnection(fd);
    return;
  }
  if (pid == 0) {
    closeInChild(fd);
    close(request[0]);
    // Behind a balancer the header named the caller; otherwise the socket's peer does.
    WebArrival arrival{options.proxyProtocol ? address : std::string(), std::string(early)};
    _exit(runWebNode(fd, request[1], arrival, options, modulePath, log, tls));
  }
  close(fd);
  close(request[1]);
  webPending.push_back(PendingWeb{pid, request[0], address});
  countFor(webPendingFrom, address, +1);
}

void Listener::answerNodeRequests(const std::vector<int>& readable) {
  for (size_t i = 0; i < webPending.size();) {
    PendingWeb& web = webPending[i];
    if (std::find(readable.begin(), readable.end(), web.request) == readable.end()) {
      ++i;
      continue;
    }
    // Either way the process leaves the pending count: it asked, or it closed its end.
    if (std::optional<std::string> address = readNodeRequest(web.request)) {
      int number = table.admit(*address);
      if (number <= 0) {
        log.connected(*address, 0);
        sendNodeGrant(web.request, NodeGrant{0, number == 0 ? kAllLinesBusy : kAddressBusy});
        log.disconnected(*address, 0, 0, "busy");
      } else {
        clearNodeEnding(number);
        if (sendNodeGrant(web.request, NodeGrant{number, ""})) {
          table.add(number, web.pid, *address);
          log.connected(*address, number);
        }
      }
    }
    forgetPendingWeb(webPending.begin() + static_cast<long>(i));
  }
}

void Listener::startNode(int fd, int number, const std::string& address, std::string_view early,
                         CallerPort port) {
  clearNodeEnding(number);
  pid_t pid = fork();
  if (pid < 0) {
    log.line("cannot start a node for " + address + ": " + std::strerror(errno));
    turnAway(fd, kAllLinesBusy);
    return;
  }
  if (pid == 0) {
    // The node must not hold the listening socket: a killed listener leaves no port open.
    closeInChild(fd);
    if (port == CallerPort::Ssh)
      _exit(runSshNode(fd, number, address, *ssh, options, modulePath, log));
    _exit(runTelnetNode(fd, number, address, options, modulePath, log, std::string(early)));
  }
  close(fd);
  table.add(number, pid, address);
  log.connected(address, number);
}

int Listener::reapNodes() {
  int reaped = 0;
  for (;;) {
    int status = 0;
    pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return reaped;
    if (pid == spoolWriter) {
      spoolWriter = -1;
      continue;
    }
    auto answer = std::find(metricsAnswers.begin(), metricsAnswers.end(), pid);
    if (answer != metricsAnswers.end()) {
      metricsAnswers.erase(answer);
      continue;
    }
    Node node = table.remove(pid);
    if (node.number == 0) {
      busySsh.erase(std::remove(busySsh.begin(), busySsh.end(), pid), busySsh.end());
      // A browser process that ended before asking must never be granted a node after all.
      auto web = std::find_if(webPending.begin(), webPending.end(),
                              [pid](const PendingWeb& entry) { return entry.pid == pid; });
      if (web != webPending.end()) forgetPendingWeb(web);
      continue;
    }
    ++reaped;
    NodeEnd end = endOf(node, status);
    countVisit(end);
    log.disconnected(node.address, node.number, end.seconds, end.how);
  }
}

void Listener::reloadTls() {
  if (!options.tlsCertificate) return;
  std::string why;
  std::shared_ptr<WebTls> fresh = loadWebTls(*options.tlsCertificate, *options.tlsKey, why);
  if (!fresh) {
    log.line("tls: reload failed, the old certificate stays: " + why);
    return;
  }
  tls = std::move(fresh);
  log.line("tls: certificate " + *options.tlsCertificate + " reloaded");
}

void Listener::shutDown() {
  draining = true;
  for (int* socket : {&listening, &webListening, &sshListening}) {
    if (*socket >= 0) close(*socket);
    *socket = -1;
  }
  for (const PendingHeader& call : pending) close(call.fd);
  pending.clear();
  for (const WaitingWeb& web : webWaiting) close(web.fd);
  webWaiting.clear();
  webWaitingFrom.clear();
  // Browser processes that are no callers yet only serve files: they end at once.
  for (const PendingWeb& web : webPending) {
    kill(web.pid, SIGKILL);
    close(web.request);
  }
  for (const PendingWeb& web : webPending) waitpid(web.pid, nullptr, 0);
  webPending.clear();
  for (pid_t pid : busySsh) kill(pid, SIGKILL);
  for (pid_t pid : busySsh) waitpid(pid, nullptr, 0);
  busySsh.clear();
  webPendingFrom.clear();
  for (const auto& [pid, node] : table.nodes) kill(pid, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + kShutdownGrace;
  while (!table.nodes.empty() && std::chrono::steady_clock::now() < deadline) {
    reapNodes();
    // The balancer keeps asking meanwhile, and is told to send callers elsewhere.
    pollfd watched[2] = {{wake[0], POLLIN, 0}, {health, POLLIN, 0}};
    poll(watched, health >= 0 ? 2 : 1, 100);
    char drain[64];
    while (read(wake[0], drain, sizeof drain) > 0) {
    }
    if (health >= 0 && (watched[1].revents & POLLIN)) answerHealthChecks();
  }
  for (const auto& [pid, node] : table.nodes) kill(pid, SIGKILL);
  while (!table.nodes.empty()) {
    int status = 0;
    pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0 && errno != EINTR) break;
    if (pid > 0) {
      Node node = table.remove(pid);
      if (node.number == 0) continue;
      NodeEnd end = endOf(node, status, true);
      countVisit(end);
      log.disconnected(node.address, node.number, end.seconds, end.how);
    }
  }
}

}  // namespace

namespace {

/// The board's check before anyone is served: false when callers' visits would all fail;
/// warnings (and a missing sz for telnet downloads) go to the log.
bool checkBoardAtStart(Listener& listener, const HostOptions& options,
                       const std::string& modulePath) {
  RealFileSystem files;
  auto warn = [&listener](const std::string& text) { listener.log.line("warning: " + text); };
  if (!boardMayServe(files, options, modulePath, stderr, warn)) return false;
  if ((options.listenAddress || options.sshListenAddress) && !findZmodemSender()) {
    listener.log.line(kNoZmodemSender);
  }
  return true;
}

}  // namespace

int runListener(const HostOptions& options, const std::string& modulePath) {
  Listener listener(options, modulePath);
  listener.log.machine = options.machine.value_or(hostName());
  listener.table.maxNodes = options.maxNodes;
  listener.table.maxPerAddress = options.maxPerAddress;
  if (options.logFile) {
    listener.log.file = std::fopen(options.logFile->c_str(), "a");
    if (listener.log.file == nullptr) {
      std::fprintf(stderr, "quorvex: --log: cannot append to %s\n", options.logFile->c_str());
      return 2;
    }
  }
  // Before the first "listening" line: a signal sent once the board says it listens is
  // always the board's to handle.
  if (!makeWakePipe(listener.wake)) {
    std::fprintf(stderr, "quorvex: cannot make a pipe: %s\n", std::strerror(errno));
    return 1;
  }
  std::string error;
  // Telnet first: its "listening on" line is the one tools look for.
  const std::tuple<const std::optional<std::string>*, int*, const char*> places[] = {
      {&options.listenAddress, &listener.listening, "--listen"},
      {&options.webListenAddress, &listener.webListening, "--listen-web"},
      {&options.sshListenAddress, &listener.sshListening, "--listen-ssh"},
      {&options.healthAddress, &listener.health, "--health"},
      {&options.metricsAddress, &listener.metrics, "--metrics"}};
  std::vector<std::optional<ListenAddress>> addresses;
  for (auto [given, target, name] : places) {
    addresses.push_back(*given ? parseListenAddress(**given, error) : std::nullopt);
    if (*given && !addresses.back()) {
      std::fprintf(stderr, "quorvex: %s: %s\nTry 'quorvex --help'.\n", name, error.c_str());
      return 2;
    }
  }
  std::string sshKeyText;
  if (options.sshListenAddress) {
    std::optional<std::string> keyPath = sshHostKeyPath(options);
    if (!keyPath) {
      std::fprintf(stderr,
                   "quorvex: --listen-ssh needs --ssh-host-key FILE, or --users FILE to keep the "
                   "host key beside\nTry 'quorvex --help'.\n");
      return 2;
    }
    listener.ssh = openSshServer(*keyPath, error);
    if (!listener.ssh) {
      std::fprintf(stderr, "quorvex: --ssh-host-key: %s\n", error.c_str());
      return 1;
    }
    sshKeyText = std::string(listener.ssh->keyMade() ? "made " : "") + "ssh host key " + *keyPath +
                 " " + listener.ssh->fingerprint();
  }
  if (options.tlsCertificate) {
    listener.tls = loadWebTls(*options.tlsCertificate, *options.tlsKey, error);
    if (!listener.tls) {
      std::fprintf(stderr, "quorvex: --tls-cert: %s\n", error.c_str());
      return 1;
    }
  }
  // The listener's own set-up first, then the board: nobody is served before both are sound.
  if (!checkBoardAtStart(listener, options, modulePath)) return 2;
  for (size_t i = 0; i < addresses.size(); ++i) {
    auto [given, target, name] = places[i];
    if (!addresses[i]) continue;
    const ListenAddress& where = *addresses[i];
    *target = openListeningSocket(where, error);
    if (*target < 0) {
      std::fprintf(stderr, "quorvex: %s\n", error.c_str());
      return 1;
    }
    std::string what = target == &listener.listening      ? "listening"
                       : target == &listener.webListening ? "web page"
                       : target == &listener.sshListening ? "ssh"
                                                          : name + 2;
    listener.log.line(what + " on " + where.host + " port " + std::to_string(boundPort(*target)));
  }
  if (!sshKeyText.empty()) listener.log.line(sshKeyText);
  if (listener.tls)
    listener.log.line("tls: the web page over HTTPS with " + *options.tlsCertificate);
  if (listener.webListening >= 0 && !webPageBuilt()) {
    // The page still answers, saying how to build it, so the sysop sees the cause either way.
    listener.log.line("warning: the web page was built without its terminal; run `make web`");
  }
  boardCounters();  // shared before the first node starts
  makeNodeEndings(options.maxNodes);
  // A spool left by visits while the database was down is written at start, then every
  // 30 seconds while it holds any.
  if (options.usersFile && options.spoolFile) listener.nextSpoolFlush = Clock::now();

  while (!stopping) {
    std::vector<pollfd> watched = {
        {listener.listening, POLLIN, 0},    {listener.wake[0], POLLIN, 0},
        {listener.health, POLLIN, 0},       {listener.metrics, POLLIN, 0},
        {listener.webListening, POLLIN, 0}, {listener.sshListening, POLLIN, 0}};
    listener.flushSpoolWhenDue();
    int timeout = listener.nextSpoolFlush == Clock::time_point::max()
                      ? -1
                      : pollTimeout(listener.nextSpoolFlush);
    for (const PendingWeb& web : listener.webPending) watched.push_back({web.request, POLLIN, 0});
    if (!listener.webWaiting.empty()) timeout = pollTimeout(listener.webWaiting.front().deadline);
    for (const PendingHeader& call : listener.pending) {
      // A header peeked at in part is looked at again a moment later, not at once.
      const bool later = call.peekAt > Clock::now();
      watched.push_back({later ? -1 : call.fd, POLLIN, 0});
      int left = pollTimeout(later ? std::min(call.deadline, call.peekAt) : call.deadline);
      timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    if (poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) break;
    if (watched[1].revents & POLLIN) {
      char drain[64];
      while (read(listener.wake[0], drain, sizeof drain) > 0) {
      }
      // Only when a child ended: the kernel looks through every child for each wait, so a
      // wait on every turn of the loop would cost each new caller the number of nodes.
      listener.reapNodes();
    }
    if (stopping) break;
    if (hungUp) {
      hungUp = 0;
      listener.reopenOnHangup();
    }
    std::vector<int> readable;
    for (size_t i = 6; i < watched.size(); ++i) {
      if (watched[i].revents != 0) readable.push_back(watched[i].fd);
    }
    // Asks first: a pending browser process leaves the count before new ones are taken.
    if (!listener.webPending.empty()) listener.answerNodeRequests(readable);
    if (watched[0].revents & POLLIN) listener.acceptCallers(listener.listening, CallerPort::Telnet);
    if (watched[4].revents & POLLIN) listener.acceptCallers(listener.webListening, CallerPort::Web);
    if (watched[5].revents & POLLIN) listener.acceptCallers(listener.sshListening, CallerPort::Ssh);
    if (!listener.webWaiting.empty()) listener.serveWaitingWeb();
    if (watched[2].revents & POLLIN) listener.answerHealthChecks();
    if (watched[3].revents & POLLIN) listener.answerMetrics();
    if (!listener.pending.empty()) listener.readPendingHeaders(readable);
  }
  listener.log.line("going down");
  listener.shutDown();
  listener.log.line("stopped");
  return 0;
}

}  // namespace quorvex
