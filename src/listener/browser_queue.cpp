// Browser connections: each served by a process of its own until it becomes a WebSocket
// caller and asks for a node; beyond the bound, and beyond an address's share, they wait
// their turn, and beyond that they are answered 503. A process whose connection has sent no
// request head gives its place to one that needs it.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "listener/listener_state.h"
#include "node/node_endings.h"
#include "node/node_request.h"
#include "node/web_node.h"
#include "web/caller_address.h"
#include "web/web_connection.h"

namespace quorvex {
namespace {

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
/// How long a process may wait for its connection's first complete request head before
/// another connection may take its place: time enough for a browser's handshake and
/// request, so that a stream of new connections cannot end a caller's before it has spoken.
constexpr auto kTakeBackAfter = std::chrono::milliseconds(500);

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

/// A trusted proxy carries every caller behind it: the share is for callers themselves.
bool trustedProxy(const HostOptions& options, const std::string& address) {
  return std::any_of(options.trustedProxies.begin(), options.trustedProxies.end(),
                     [&](const std::string& proxy) { return normalAddress(proxy) == address; });
}

/// True when a connection from address may take back a slot: its address is within its
/// share and has no process still waiting for its own first head (one address's silent
/// connections never end each other's in turn).
bool mayTakeBack(const Listener& listener, const std::string& address) {
  if (trustedProxy(listener.options, address)) return true;
  if (countOf(listener.webPendingFrom, address) >= kPendingWebPerAddress) return false;
  return std::none_of(
      listener.webPending.begin(), listener.webPending.end(),
      [&](const PendingWeb& web) { return !web.headCame && web.address == address; });
}

/// True when fd has nothing to read now: a process that has just said its head came is
/// not ended for its silence.
bool nothingToRead(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 0;
}

}  // namespace

bool Listener::webRoomFor(const std::string& address) const {
  if (webPending.size() >= kMostPendingWeb) return false;
  if (trustedProxy(options, address)) return true;
  return countOf(webPendingFrom, address) < kPendingWebPerAddress;
}

bool Listener::takeBackWebSlotFor(const std::string& address) {
  if (!mayTakeBack(*this, address)) return false;
  const Deadline now = Clock::now();
  // In order of start: the first silent one past the wait is the oldest.
  auto oldest = std::find_if(webPending.begin(), webPending.end(), [&](const PendingWeb& web) {
    return !web.headCame && web.since + kTakeBackAfter <= now;
  });
  if (oldest == webPending.end() || !nothingToRead(oldest->request)) return false;
  kill(oldest->pid, SIGKILL);  // reaped with the other children, unknown by then
  forgetPendingWeb(oldest);
  return true;
}

Deadline Listener::nextWebTakeBack() const {
  if (std::none_of(webWaiting.begin(), webWaiting.end(),
                   [&](const WaitingWeb& web) { return mayTakeBack(*this, web.address); })) {
    return Deadline::max();
  }
  const Deadline now = Clock::now();
  Deadline soonest = Deadline::max();
  for (const PendingWeb& web : webPending) {
    // One past the wait already was taken back, or is about to say its head came.
    if (!web.headCame && web.since + kTakeBackAfter > now) {
      soonest = std::min(soonest, web.since + kTakeBackAfter);
    }
  }
  return soonest;
}

void Listener::startWebConnection(int fd, const std::string& address, std::string_view early) {
  // Those waiting are served first whenever there is room, so any still waiting have none.
  bool queued = countOf(webWaitingFrom, address) > 0;
  if (!queued && (webRoomFor(address) || takeBackWebSlotFor(address))) {
    forkWebConnection(fd, address, early);
    return;
  }
  if (countOf(webWaitingFrom, address) >= kWaitingWebPerAddress) {
    refuseWeb(fd, early);
    return;
  }
  if (webWaiting.size() >= kMostWaitingWeb) {
    // The oldest waiting gives way, as a silent process does: a flood of connections that
    // never speak must not keep out the caller who has just come.
    WaitingWeb& oldest = webWaiting.front();
    refuseWeb(oldest.fd, oldest.early);
    countFor(webWaitingFrom, oldest.address, -1);
    webWaiting.pop_front();
  }
  webWaiting.push_back(WaitingWeb{fd, address, std::string(early), Clock::now() + kWebTurnWait});
  countFor(webWaitingFrom, address, +1);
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
  // Slots taken back go to the newest first: the oldest waiting are those a flood of
  // silent connections put first, and the newest the likeliest to be a browser about to ask.
  for (size_t i = webWaiting.size(); i-- > 0;) {
    if (!takeBackWebSlotFor(webWaiting[i].address)) continue;
    WaitingWeb web = std::move(webWaiting[i]);
    webWaiting.erase(webWaiting.begin() + static_cast<long>(i));
    countFor(webWaitingFrom, web.address, -1);
    forkWebConnection(web.fd, web.address, web.early);
  }
  // Still in order of arrival, so the first waiting is always the first to give up.
  while (!webWaiting.empty() && Clock::now() >= webWaiting.front().deadline) {
    refuseWeb(webWaiting.front().fd, webWaiting.front().early);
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
    log.callerLine({0, address}, "cannot serve on the web: " + boardText(std::strerror(errno)));
    refuseWeb(fd, early);
    return;
  }
  pid_t pid = fork();
  if (pid < 0) {
    log.callerLine({0, address}, "cannot serve on the web: " + boardText(std::strerror(errno)));
    close(request[0]);
    close(request[1]);
    refuseWeb(fd, early);
    return;
  }
  if (pid == 0) {
    closeInChild(fd);
    close(request[0]);
    // Behind a balancer the header named the caller; otherwise the socket's peer does.
    WebArrival arrival{options.proxyProtocol ? address : std::string(), std::string(early)};
    _exit(runWebNode(fd, request[1], arrival, options, modulePath, log, counters, tls));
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
    ChildNote note = readNodeRequest(web.request);
    if (note.kind == ChildNote::HeadCame) {
      web.headCame = true;
      ++i;
      continue;
    }
    // Either way the process leaves the pending count: it asked, or it closed its end.
    if (note.kind == ChildNote::Ask) grantNode(web, note.address);
    forgetPendingWeb(webPending.begin() + static_cast<long>(i));
  }
}

void Listener::grantNode(const PendingWeb& web, const std::string& address) {
  int number = unauthenticatedShareTaken(CallerPort::Web) ? 0 : table.admit(address);
  if (number <= 0) {
    log.connected(address, 0);
    sendNodeGrant(web.request, NodeGrant{0, number == 0 ? kAllLinesBusy : kAddressBusy});
    log.disconnected(address, 0, 0, "busy");
    return;
  }
  clearNodeEnding(number);
  // Before the grant: once the process has its number, only it writes the record.
  if (records != nullptr) records->open(number, NodeForm::Browser, address, !options.usersFile);
  if (sendNodeGrant(web.request, NodeGrant{number, ""})) {
    table.add(number, web.pid, address);
    log.connected(address, number);
  } else if (records != nullptr) {
    records->close(number);
  }
}

}  // namespace quorvex
