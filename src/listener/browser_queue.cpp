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
#include "listener/listening_ports.h"
#include "node/node_request.h"
#include "web/caller_address.h"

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

/// True when fd has nothing to read now: a process that has just said its head came is
/// not ended for its silence.
bool nothingToRead(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 0;
}

}  // namespace

void WebPort::countFor(std::unordered_map<std::string, int>& counts, const std::string& address,
                       int by) {
  auto it = counts.try_emplace(address, 0).first;
  it->second += by;
  if (it->second <= 0) counts.erase(it);
}

int WebPort::countOf(const std::unordered_map<std::string, int>& counts,
                     const std::string& address) {
  auto it = counts.find(address);
  return it == counts.end() ? 0 : it->second;
}

bool WebPort::trustedProxy(const std::string& address) const {
  return std::any_of(settings_.trustedProxies.begin(), settings_.trustedProxies.end(),
                     [&](const std::string& proxy) { return normalAddress(proxy) == address; });
}

bool WebPort::mayTakeBack(const std::string& address) const {
  // One address's silent connections never end each other's in turn.
  if (trustedProxy(address)) return true;
  if (countOf(pendingFrom_, address) >= kPendingWebPerAddress) return false;
  return std::none_of(pending_.begin(), pending_.end(), [&](const PendingWeb& web) {
    return !web.headCame && web.address == address;
  });
}

bool WebPort::roomFor(const std::string& address) const {
  if (pending_.size() >= kMostPendingWeb) return false;
  if (trustedProxy(address)) return true;
  return countOf(pendingFrom_, address) < kPendingWebPerAddress;
}

bool WebPort::takeBackSlotFor(const std::string& address) {
  if (!mayTakeBack(address)) return false;
  const Deadline now = Clock::now();
  // In order of start: the first silent one past the wait is the oldest.
  auto oldest = std::find_if(pending_.begin(), pending_.end(), [&](const PendingWeb& web) {
    return !web.headCame && web.since + kTakeBackAfter <= now;
  });
  if (oldest == pending_.end() || !nothingToRead(oldest->request)) return false;
  kill(oldest->pid, SIGKILL);  // reaped with the other children, unknown by then
  forgetPending(oldest);
  return true;
}

Deadline WebPort::nextTakeBack() const {
  if (std::none_of(waiting_.begin(), waiting_.end(),
                   [&](const WaitingWeb& web) { return mayTakeBack(web.address); })) {
    return Deadline::max();
  }
  const Deadline now = Clock::now();
  Deadline soonest = Deadline::max();
  for (const PendingWeb& web : pending_) {
    // One past the wait already was taken back, or is about to say its head came.
    if (!web.headCame && web.since + kTakeBackAfter > now) {
      soonest = std::min(soonest, web.since + kTakeBackAfter);
    }
  }
  return soonest;
}

void WebPort::startConnection(Listener& listener, int fd, const std::string& address,
                              std::string_view early) {
  if (startNode(listener, fd, 0, address, early) < 0) {
    refuse(listener, fd, early);
  } else {
    close(fd);  // its process's now
  }
}

void WebPort::arrive(Listener& listener, int fd, const std::string& address,
                     std::string_view early) {
  // Those waiting are served first whenever there is room, so any still waiting have none.
  bool queued = countOf(waitingFrom_, address) > 0;
  if (!queued && (roomFor(address) || takeBackSlotFor(address))) {
    startConnection(listener, fd, address, early);
    return;
  }
  if (countOf(waitingFrom_, address) >= kWaitingWebPerAddress) {
    refuse(listener, fd, early);
    return;
  }
  if (waiting_.size() >= kMostWaitingWeb) {
    // The oldest waiting gives way, as a silent process does: a flood of connections that
    // never speak must not keep out the caller who has just come.
    WaitingWeb& oldest = waiting_.front();
    refuse(listener, oldest.fd, oldest.early);
    countFor(waitingFrom_, oldest.address, -1);
    waiting_.pop_front();
  }
  waiting_.push_back(WaitingWeb{fd, address, std::string(early), Clock::now() + kWebTurnWait});
  countFor(waitingFrom_, address, +1);
}

void WebPort::serveWaiting(Listener& listener) {
  if (waiting_.empty()) return;
  // In order of arrival, skipping those whose address holds its share already.
  for (auto it = waiting_.begin(); it != waiting_.end() && pending_.size() < kMostPendingWeb;) {
    if (!roomFor(it->address)) {
      ++it;
      continue;
    }
    WaitingWeb web = std::move(*it);
    it = waiting_.erase(it);
    countFor(waitingFrom_, web.address, -1);
    startConnection(listener, web.fd, web.address, web.early);
  }
  // Slots taken back go to the newest first: the oldest waiting are those a flood of
  // silent connections put first, and the newest the likeliest to be a browser about to ask.
  for (size_t i = waiting_.size(); i-- > 0;) {
    if (!takeBackSlotFor(waiting_[i].address)) continue;
    WaitingWeb web = std::move(waiting_[i]);
    waiting_.erase(waiting_.begin() + static_cast<long>(i));
    countFor(waitingFrom_, web.address, -1);
    startConnection(listener, web.fd, web.address, web.early);
  }
  // Still in order of arrival, so the first waiting is always the first to give up.
  while (!waiting_.empty() && Clock::now() >= waiting_.front().deadline) {
    refuse(listener, waiting_.front().fd, waiting_.front().early);
    countFor(waitingFrom_, waiting_.front().address, -1);
    waiting_.pop_front();
  }
}

void WebPort::forgetPending(std::vector<PendingWeb>::iterator it) {
  close(it->request);
  countFor(pendingFrom_, it->address, -1);
  pending_.erase(it);
}

void WebPort::serveOwn(Listener& listener, const std::vector<int>& readable) {
  // Asks first: a pending process leaves the count before new ones are taken.
  for (size_t i = 0; i < pending_.size();) {
    PendingWeb& web = pending_[i];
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
    if (note.kind == ChildNote::Ask) grantNode(listener, web, note.address);
    forgetPending(pending_.begin() + static_cast<long>(i));
  }
}

void WebPort::grantNode(Listener& listener, const PendingWeb& web, const std::string& address) {
  int number = listener.numberFor(*this, address);
  if (number <= 0) {
    listener.log().connected(address, 0);
    sendNodeGrant(web.request, NodeGrant{0, busyText(number)});
    listener.log().disconnected(address, 0, 0, "busy");
    return;
  }
  // Before the grant: once the process has its number, only it writes the record.
  listener.openRecord(number, *this, address);
  if (sendNodeGrant(web.request, NodeGrant{number, ""})) {
    listener.nodeStarted(number, web.pid, address);
  } else {
    listener.closeRecord(number);
  }
}

}  // namespace quorvex
