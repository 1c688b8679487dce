#include "line/type_ahead.h"

#include <algorithm>

namespace quorvex {

void keepTypedAhead(std::string& kept, std::string_view bytes) {
  if (kept.size() >= kTypeAheadLimit) return;
  kept.append(bytes.substr(0, kTypeAheadLimit - kept.size()));
}

namespace {

/// How much of a flood is read and dropped at most per read that fills the buffer, so
/// that a caller who keeps flooding still has the keys already kept taken in between.
constexpr int kDropReads = 256;

/// Reads and drops what line already has beyond a full buffer: a flood's tail waiting in
/// the system's buffers would otherwise be taken key by key once the caller has gone.
void dropOverflow(Line& line) {
  std::string dropped;
  for (int i = 0; i < kDropReads; ++i) {
    dropped.clear();
    if (line.read(dropped, Clock::now()) != ReadStatus::Data) return;
  }
}

}  // namespace

ReadStatus TypeAhead::read(Line& line, Deadline deadline) {
  compact();
  ReadStatus status = line.read(bytes_, deadline);
  // A line hands over what it has (a WebSocket message, a socket's buffer); what passes
  // the limit goes at once.
  if (bytes_.size() >= kTypeAheadLimit) {
    bytes_.resize(kTypeAheadLimit);
    dropOverflow(line);
  }
  return status;
}

void TypeAhead::add(std::string_view more) {
  compact();
  keepTypedAhead(bytes_, more);
}

void TypeAhead::take(size_t count) {
  start_ = std::min(start_ + count, bytes_.size());
  if (start_ == bytes_.size()) {
    bytes_.clear();
    start_ = 0;
  }
}

void TypeAhead::compact() {
  if (start_ == 0) return;
  bytes_.erase(0, start_);  // at most the limit's worth, once per read rather than per key
  start_ = 0;
}

}  // namespace quorvex
