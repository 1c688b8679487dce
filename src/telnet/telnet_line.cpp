#include "telnet/telnet_line.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "line/type_ahead.h"

namespace quorvex {

bool TelnetLine::negotiate(std::chrono::milliseconds wait) {
  if (mode == TelnetMode::Negotiate) {
    // Our own connection: small writes (an echoed key, a reply) go out at once instead of
    // waiting for the caller's delayed acknowledgement of the one before.
    int on = 1;
    setsockopt(socket.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  codec.offer();
  std::string offers = codec.takeQueued();
  if (!offers.empty() && !socket.write(offers)) return false;
  Deadline until = Clock::now() + wait;
  while (!codec.settled()) {
    ReadStatus status = pump(until);
    if (status == ReadStatus::Closed) return false;
    if (status == ReadStatus::Timeout) break;
  }
  return !hungUp();
}

ReadStatus TelnetLine::read(std::string& into, Deadline deadline) {
  // Negotiation alone is no data: keep reading until a key comes or the deadline passes.
  while (pending.empty()) {
    ReadStatus status = pump(deadline);
    if (status != ReadStatus::Data) return status;
  }
  into += pending;
  pending.clear();
  return ReadStatus::Data;
}

bool TelnetLine::write(std::string_view bytes) {
  if (hungUp()) return false;
  return socket.write(codec.encode(bytes));
}

void TelnetLine::receivedEarlier(std::string_view wire) {
  if (!wire.empty()) early.append(wire);
}

ReadStatus TelnetLine::pump(Deadline deadline) {
  std::string wire;
  wire.swap(early);
  if (wire.empty()) {
    ReadStatus status = socket.read(wire, deadline);
    if (status != ReadStatus::Data) return status;
  }
  // While nobody reads (negotiation, a pause) keys pile up here: past the type-ahead bound
  // they are dropped.
  keepTypedAhead(pending, codec.decode(wire));
  std::string replies = codec.takeQueued();
  if (!replies.empty() && !socket.write(replies)) return ReadStatus::Closed;
  if (!codec.fault().empty()) {
    socket.hangUp();
    pending.clear();
    return ReadStatus::Closed;
  }
  return ReadStatus::Data;
}

}  // namespace quorvex
