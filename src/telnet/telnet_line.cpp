#include "telnet/telnet_line.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "line/type_ahead.h"

namespace quorvex {

bool TelnetLine::negotiate(std::chrono::milliseconds wait) {
  if (mode_ == TelnetMode::Negotiate) {
    // Our own connection: small writes (an echoed key, a reply) go out at once instead of
    // waiting for the caller's delayed acknowledgement of the one before.
    int on = 1;
    setsockopt(socket_.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  codec_.offer();
  std::string offers = codec_.takeQueued();
  if (!offers.empty() && !socket_.write(offers)) return false;
  Deadline until = Clock::now() + wait;
  while (!codec_.settled()) {
    ReadStatus status = pump(until);
    if (status == ReadStatus::Closed) return false;
    if (status == ReadStatus::Timeout) break;
  }
  return !hungUp();
}

ReadStatus TelnetLine::read(std::string& into, Deadline deadline) {
  // Negotiation alone is no data: keep reading until a key comes or the deadline passes.
  while (pending_.empty()) {
    ReadStatus status = pump(deadline);
    if (status != ReadStatus::Data) return status;
  }
  into += pending_;
  pending_.clear();
  return ReadStatus::Data;
}

bool TelnetLine::write(std::string_view bytes) {
  if (hungUp()) return false;
  return socket_.write(codec_.encode(bytes));
}

void TelnetLine::receivedEarlier(std::string_view wire) {
  if (!wire.empty()) early_.append(wire);
}

ReadStatus TelnetLine::pump(Deadline deadline) {
  std::string wire;
  wire.swap(early_);
  if (wire.empty()) {
    ReadStatus status = socket_.read(wire, deadline);
    if (status != ReadStatus::Data) return status;
  }
  // While nobody reads (negotiation, a pause) keys pile up here: past the type-ahead bound
  // they are dropped.
  keepTypedAhead(pending_, codec_.decode(wire));
  std::string replies = codec_.takeQueued();
  if (!replies.empty() && !socket_.write(replies)) return ReadStatus::Closed;
  if (!codec_.fault().empty()) {
    socket_.hangUp();
    pending_.clear();
    return ReadStatus::Closed;
  }
  return ReadStatus::Data;
}

}  // namespace quorvex
