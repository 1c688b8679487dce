/*
 * One slot per node lives in a shared anonymous mapping, written and read through atomics without
 * a lock. The time in a slot doubles as its mark of being filled, so clearing resets the time
 * alone. Until the mapping is made, notes are dropped and lookups give nothing.
 */
#include "node/node_endings.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <new>

namespace quorvex {
namespace {

struct Slot {
  std::atomic<int64_t> at{0};  // steady clock ticks; 0: none noted
  std::atomic<int> status{0};
};

Slot* slots = nullptr;
int slotCount = 0;

// Node 1 is slots[0]; a number outside 1 to slotCount gives null, which each caller checks.
Slot* slotOf(int number) {
  return slots != nullptr && number >= 1 && number <= slotCount ? &slots[number - 1] : nullptr;
}

}  // namespace

bool makeNodeEndings(int maxNodes) {
  size_t bytes = sizeof(Slot) * static_cast<size_t>(maxNodes);
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
  slots = new (memory) Slot[static_cast<size_t>(maxNodes)];
  slotCount = maxNodes;
  return true;
}

void clearNodeEnding(int number) {
  if (Slot* slot = slotOf(number)) slot->at = 0;
}

void noteNodeEnding(int number, int status) {
  Slot* slot = slotOf(number);
  if (slot == nullptr) return;
  slot->status = status;
  int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  // A clock reading of 0 would look like an empty slot, so it is kept as 1.
  slot->at = now == 0 ? 1 : now;  // written last: a reader never sees a time without a status
}

std::optional<NodeEnding> nodeEnding(int number) {
  Slot* slot = slotOf(number);
  if (slot == nullptr) return std::nullopt;
  // Read before the status, the reverse of the writing order, so a time seen here has its status
  // in place.
  int64_t at = slot->at;
  if (at == 0) return std::nullopt;
  return NodeEnding{slot->status,
                    std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(at))};
}

}  // namespace quorvex
