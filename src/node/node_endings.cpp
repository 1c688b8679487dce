/*
 * Keeps one slot per node in shared memory, holding an exit status and the time it was noted. The
 * listener's constructor creates the slots, while mapHanded lays the same array over a received
 * descriptor. Access by number goes through slotOf. The time doubles as the flag that an ending
 * exists, so note stores it after the status and ending loads it first.
 */
#include "node/node_endings.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace quorvex {

struct SharedNodeEndings::Slot {
  std::atomic<int64_t> at{0};  // steady clock ticks; 0: none noted
  std::atomic<int> status{0};
};

SharedNodeEndings::SharedNodeEndings(int maxNodes) {
  // Left in the memory as they are when unmapped: a node's unmapping must not end them.
  static_assert(std::is_trivially_destructible_v<Slot>);
  if (maxNodes <= 0) return;
  memory_ =
      SharedMemory::make("quorvex-node-endings", sizeof(Slot) * static_cast<size_t>(maxNodes));
  if (memory_.data() == nullptr) return;
  slots_ = static_cast<Slot*>(memory_.data());
  for (int i = 0; i < maxNodes; ++i) new (&slots_[i]) Slot;
  count_ = maxNodes;
}

// memory_ is declared first and so initialised first, which lets the other two members read from
// it.
SharedNodeEndings::SharedNodeEndings(SharedMemory memory)
    : memory_(std::move(memory)),
      slots_(static_cast<Slot*>(memory_.data())),
      count_(static_cast<int>(memory_.size() / sizeof(Slot))) {}

std::unique_ptr<SharedNodeEndings> SharedNodeEndings::mapHanded(int fd) {
  SharedMemory memory = SharedMemory::mapHanded(fd);
  if (memory.size() == 0 || memory.size() % sizeof(Slot) != 0) return nullptr;
  return std::unique_ptr<SharedNodeEndings>(new SharedNodeEndings(std::move(memory)));
}

SharedNodeEndings::Slot* SharedNodeEndings::slotOf(int number) const {
  // Numbers start at 1: with a count of 3, number 3 gives slots_[2], while 0 and 4 give nullptr.
  return slots_ != nullptr && number >= 1 && number <= count_ ? &slots_[number - 1] : nullptr;
}

void SharedNodeEndings::clear(int number) {
  // Zeroing the time is enough, as ending then returns before it loads the old status.
  if (Slot* slot = slotOf(number)) slot->at = 0;
}

void SharedNodeEndings::note(int number, int status) {
  Slot* slot = slotOf(number);
  if (slot == nullptr) return;
  slot->status = status;
  int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  slot->at = now == 0 ? 1 : now;  // written last: a reader never sees a time without a status
}

std::optional<NodeEnding> SharedNodeEndings::ending(int number) const {
  Slot* slot = slotOf(number);
  if (slot == nullptr) return std::nullopt;
  int64_t at = slot->at;
  if (at == 0) return std::nullopt;
  return NodeEnding{slot->status,
                    std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(at))};
}

}  // namespace quorvex
