// How each node's call ended, as the node itself saw it, kept in memory shared with the
// listener: a node killed at shutdown while it still wrote its records (or hung otherwise)
// is logged with its caller's real ending, not the kill.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "visit/shared_memory.h"

namespace quorvex {

struct NodeEnding {
  int status = 0;  // the node's exit status for that ending (NodeStatus)
  std::chrono::steady_clock::time_point at;
};

class SharedNodeEndings {
 public:
  /// The listener's: room for nodes numbered 1 to maxNodes, in memory it hands to each node;
  /// endings are not kept when none could be had.
  explicit SharedNodeEndings(int maxNodes);
  /// A node's: the listener's endings on fd (taken over); nullptr when fd holds none.
  static std::unique_ptr<SharedNodeEndings> mapHanded(int fd);
  SharedNodeEndings(const SharedNodeEndings&) = delete;
  SharedNodeEndings& operator=(const SharedNodeEndings&) = delete;

  /// False when no shared memory could be had: every operation then does nothing.
  bool usable() const { return slots_ != nullptr; }
  /// The descriptor to hand to a node; -1 in a node.
  int fd() const { return memory_.fd(); }

  /// Listener: forgets node number's ending, before a new caller is put on it.
  void clear(int number);
  /// Node (or the listener for a node it ends itself): how its call ended, before whatever
  /// may still hold the node.
  void note(int number, int status);
  /// How node number's call ended, when its node noted it.
  std::optional<NodeEnding> ending(int number) const;

 private:
  struct Slot;
  explicit SharedNodeEndings(SharedMemory memory);
  Slot* slotOf(int number) const;

  SharedMemory memory_;
  Slot* slots_ = nullptr;
  int count_ = 0;
};

}  // namespace quorvex
