// Browser connections: each served by a process of its own until it becomes a WebSocket
// caller and asks for a node; beyond the bound, and beyond an address's share, they wait
// their turn, and beyond that they are answered 503.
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

}  // namespace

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
    refuseWeb(fd, early);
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
    log.line("cannot serve " + address + " on the web: " + std::strerror(errno));
    refuseWeb(fd, early);
    return;
  }
  pid_t pid = fork();
  if (pid < 0) {
    log.line("cannot serve " + address + " on the web: " + std::strerror(errno));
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
    // Either way the process leaves the pending count: it asked, or it closed its end.
    if (std::optional<std::string> address = readNodeRequest(web.request)) {
      grantNode(web, *address);
    }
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
