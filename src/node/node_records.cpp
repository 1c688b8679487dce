#include "node/node_records.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <new>
#include <type_traits>
#include <utility>

namespace quorvex {
namespace {

/// Tries at reading a record a write overlaps before giving up on it for now.
constexpr int kReadTries = 64;
/// Messages a record keeps for its node at once.
constexpr uint32_t kKeptMessages = 4;

int64_t secondsNow() {
  return static_cast<int64_t>(std::time(nullptr));
}

/// A text of at most N bytes, every byte an atomic so that a reader racing a writer reads
/// a torn text (which the sequence count then throws away), never undefined behaviour.
template <size_t N>
class BoundedText {
 public:
  void store(std::string_view text) {
    size_t length = std::min(text.size(), N);
    for (size_t i = 0; i < length; ++i) bytes_[i].store(text[i], std::memory_order_relaxed);
    length_.store(static_cast<uint32_t>(length), std::memory_order_relaxed);
  }
  std::string load() const {
    size_t length = std::min<size_t>(length_.load(std::memory_order_relaxed), N);
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i) text[i] = bytes_[i].load(std::memory_order_relaxed);
    return text;
  }

 private:
  std::atomic<uint32_t> length_{0};
  std::array<std::atomic<char>, N> bytes_{};
};

/// One writer's side of a seqlock: the count is odd while a write is under way.
class SequenceCount {
 public:
  template <typename Write>
  void write(Write&& write) {
    uint32_t count = count_.load(std::memory_order_relaxed);
    count_.store(count + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    write();
    count_.store(count + 2, std::memory_order_release);
  }
  /// Reads with read until no write overlapped it; false after kReadTries overlapped.
  template <typename Read>
  bool read(Read&& read) const {
    for (int i = 0; i < kReadTries; ++i) {
      uint32_t before = count_.load(std::memory_order_acquire);
      if ((before & 1) != 0) continue;
      read();
      std::atomic_thread_fence(std::memory_order_acquire);
      if (count_.load(std::memory_order_relaxed) == before) return true;
    }
    return false;
  }
  /// Starts afresh, for a record whose writer is gone (perhaps in the middle of a write).
  void reset() { count_.store(0, std::memory_order_release); }

 private:
  std::atomic<uint32_t> count_{0};
};

}  // namespace

struct SharedNodeRecords::Record {
  // The node's part, written by the listener only while no process serves the node.
  SequenceCount status;
  std::atomic<uint8_t> form{0};
  std::atomic<bool> authenticated{false};
  std::atomic<int64_t> connectedAt{0};
  BoundedText<kRecordAddressBytes> address;
  BoundedText<kRecordHandleBytes> handle;
  BoundedText<kRecordPlaceBytes> place;
  // Apart from the seqlock, each read alone: written at every key, and once.
  std::atomic<int64_t> lastInputAt{0};
  std::atomic<bool> watching{false};

  // The listener's part: the sysop's messages and hangup.
  SequenceCount orders;
  std::atomic<uint32_t> posted{0};  // messages ever posted to this caller
  std::array<BoundedText<kRecordMessageBytes>, kKeptMessages> messages;
  std::atomic<bool> hangup{false};
};

struct alignas(64) SharedNodeRecords::Totals {
  // Nodes in use whose callers are not authenticated: up when the listener opens one, down
  // when its node authenticates or the listener closes one that never did.
  std::atomic<int> unauthenticated{0};
};

const char* nodeFormName(NodeForm form) {
  switch (form) {
    case NodeForm::Telnet:
      return "telnet";
    case NodeForm::Ssh:
      return "ssh";
    case NodeForm::Browser:
      return "browser";
    case NodeForm::None:
      break;
  }
  return "-";
}

SharedNodeRecords::SharedNodeRecords(int nodes) {
  // Left in the memory as they are when unmapped: a node's unmapping must not end them.
  static_assert(std::is_trivially_destructible_v<Record>);
  static_assert(std::is_trivially_destructible_v<Totals>);
  if (nodes <= 0) return;
  memory_ = SharedMemory::make("quorvex-node-records",
                               sizeof(Totals) + sizeof(Record) * static_cast<size_t>(nodes));
  if (memory_.data() == nullptr) return;
  char* memory = static_cast<char*>(memory_.data());
  totals_ = new (memory) Totals;
  records_ = reinterpret_cast<Record*>(memory + sizeof(Totals));
  for (int i = 0; i < nodes; ++i) new (&records_[i]) Record;
  count_ = nodes;
}

SharedNodeRecords::SharedNodeRecords(SharedMemory memory) : memory_(std::move(memory)) {
  char* start = static_cast<char*>(memory_.data());
  totals_ = reinterpret_cast<Totals*>(start);
  records_ = reinterpret_cast<Record*>(start + sizeof(Totals));
  count_ = static_cast<int>((memory_.size() - sizeof(Totals)) / sizeof(Record));
}

std::unique_ptr<SharedNodeRecords> SharedNodeRecords::mapHanded(int fd) {
  SharedMemory memory = SharedMemory::mapHanded(fd);
  size_t bytes = memory.size();
  if (bytes <= sizeof(Totals) || (bytes - sizeof(Totals)) % sizeof(Record) != 0) return nullptr;
  return std::unique_ptr<SharedNodeRecords>(new SharedNodeRecords(std::move(memory)));
}

SharedNodeRecords::Record* SharedNodeRecords::recordOf(int number) const {
  return records_ != nullptr && number >= 1 && number <= count_ ? &records_[number - 1] : nullptr;
}

void SharedNodeRecords::open(int number, NodeForm form, std::string_view address,
                             bool authenticated) {
  Record* record = recordOf(number);
  if (record == nullptr) return;
  close(number);  // a record never closed (none should be) leaves no count behind
  int64_t now = secondsNow();
  // A message or hangup left for the node's previous caller is never this one's.
  record->orders.reset();
  record->orders.write([&] {
    record->hangup.store(false, std::memory_order_relaxed);
    record->posted.store(0, std::memory_order_relaxed);
  });
  record->status.reset();
  record->status.write([&] {
    record->address.store(address);
    record->handle.store({});
    record->place.store("login");
    record->connectedAt.store(now, std::memory_order_relaxed);
    record->authenticated.store(authenticated, std::memory_order_relaxed);
    record->form.store(static_cast<uint8_t>(form), std::memory_order_relaxed);
  });
  record->lastInputAt.store(now, std::memory_order_relaxed);
  record->watching.store(false, std::memory_order_relaxed);
  if (!authenticated) totals_->unauthenticated.fetch_add(1, std::memory_order_relaxed);
}

void SharedNodeRecords::close(int number) {
  Record* record = recordOf(number);
  if (record == nullptr || record->form.load(std::memory_order_relaxed) == 0) return;
  if (!record->authenticated.load(std::memory_order_relaxed)) {
    totals_->unauthenticated.fetch_sub(1, std::memory_order_relaxed);
  }
  record->status.reset();
  record->status.write(
      [&] { record->form.store(static_cast<uint8_t>(NodeForm::None), std::memory_order_relaxed); });
}

std::optional<NodeView> SharedNodeRecords::read(int number) const {
  Record* record = recordOf(number);
  if (record == nullptr) return std::nullopt;
  NodeView view;
  bool whole = record->status.read([&] {
    view.number = number;
    view.form = static_cast<NodeForm>(record->form.load(std::memory_order_relaxed));
    view.address = record->address.load();
    view.handle = record->handle.load();
    view.place = record->place.load();
    view.authenticated = record->authenticated.load(std::memory_order_relaxed);
    view.connectedAt = record->connectedAt.load(std::memory_order_relaxed);
  });
  if (!whole || view.form == NodeForm::None) return std::nullopt;
  view.lastInputAt = record->lastInputAt.load(std::memory_order_relaxed);
  return view;
}

std::vector<NodeView> SharedNodeRecords::readAll() const {
  std::vector<NodeView> views;
  for (int number = 1; number <= count_; ++number) {
    if (std::optional<NodeView> view = read(number)) views.push_back(std::move(*view));
  }
  return views;
}

int SharedNodeRecords::unauthenticated() const {
  return totals_ == nullptr ? 0
                            : std::max(totals_->unauthenticated.load(std::memory_order_relaxed), 0);
}

void SharedNodeRecords::noneInUse() {
  if (totals_ != nullptr) totals_->unauthenticated.store(0, std::memory_order_relaxed);
}

bool SharedNodeRecords::post(int number, std::string_view text) {
  Record* record = recordOf(number);
  if (record == nullptr || record->form.load(std::memory_order_relaxed) == 0) return false;
  record->orders.write([&] {
    uint32_t posted = record->posted.load(std::memory_order_relaxed);
    record->messages[posted % kKeptMessages].store(text);
    record->posted.store(posted + 1, std::memory_order_relaxed);
  });
  return true;
}

bool SharedNodeRecords::askHangup(int number) {
  Record* record = recordOf(number);
  if (record == nullptr || record->form.load(std::memory_order_relaxed) == 0) return false;
  record->hangup.store(true, std::memory_order_release);
  return true;
}

void SharedNodeRecords::setPlace(int number, std::string_view place) {
  if (Record* record = recordOf(number)) record->status.write([&] { record->place.store(place); });
}

void SharedNodeRecords::authenticate(int number, std::string_view handle) {
  Record* record = recordOf(number);
  if (record == nullptr) return;
  bool before = record->authenticated.load(std::memory_order_relaxed);
  record->status.write([&] {
    record->handle.store(handle);
    record->authenticated.store(true, std::memory_order_relaxed);
  });
  if (!before) totals_->unauthenticated.fetch_sub(1, std::memory_order_relaxed);
}

void SharedNodeRecords::keyed(int number) {
  if (Record* record = recordOf(number)) {
    record->lastInputAt.store(secondsNow(), std::memory_order_relaxed);
  }
}

std::vector<std::string> SharedNodeRecords::takeMessages(int number, uint32_t& seen) const {
  Record* record = recordOf(number);
  std::vector<std::string> taken;
  if (record == nullptr || record->posted.load(std::memory_order_acquire) == seen) return taken;
  uint32_t posted = seen;
  bool whole = record->orders.read([&] {
    taken.clear();
    posted = record->posted.load(std::memory_order_relaxed);
    // Only what the record still keeps; a count gone backwards is a new caller's record.
    uint32_t from = posted - seen > kKeptMessages ? posted - kKeptMessages : seen;
    for (uint32_t i = from; i != posted; ++i)
      taken.push_back(record->messages[i % kKeptMessages].load());
  });
  if (!whole) return {};
  seen = posted;
  return taken;
}

bool SharedNodeRecords::hangupAsked(int number) const {
  Record* record = recordOf(number);
  return record != nullptr && record->hangup.load(std::memory_order_acquire);
}

void SharedNodeRecords::watch(int number) {
  if (Record* record = recordOf(number)) record->watching.store(true, std::memory_order_release);
}

bool SharedNodeRecords::watching(int number) const {
  Record* record = recordOf(number);
  return record != nullptr && record->watching.load(std::memory_order_acquire);
}

}  // namespace quorvex
