// The listener's side of a node starter: a process exec'd once, holding no key and no
// caller, that forks the nodes of one kind from its own image, for a kind whose libraries
// cost more to load in every exec'd node than its forks share.
#pragma once

#include <sys/types.h>

#include "listener/node_process.h"

namespace quorvex {

class Listener;

class ForkingStarter {
 public:
  /// A starter of nodes of kind, started at its first node.
  explicit ForkingStarter(NodeRole kind) : kind_(kind) {}
  ~ForkingStarter();
  ForkingStarter(const ForkingStarter&) = delete;
  ForkingStarter& operator=(const ForkingStarter&) = delete;

  /// Starts the node node describes through the starter (started first when it does not
  /// run), the listener the node's parent; -1 when the starter cannot, the caller then
  /// starts the node itself.
  pid_t start(Listener& listener, const NodeHandover& node);
  /// True when pid was the starter's: the next node starts a new one.
  bool ended(pid_t pid);
  /// Ends the starter; the nodes it started go on.
  void stop();

 private:
  /// Starts the starter; false (and said in the log) when it cannot be.
  bool run(Listener& listener);
  /// Gives up on a starter that did not answer, for the rest of the run (killed; its end is
  /// reaped as any child's).
  void abandon(Listener& listener);

  NodeRole kind_;
  pid_t pid_ = -1;        // the starter, while it runs
  int link_ = -1;         // the listener's end of the link to it
  bool givenUp_ = false;  // it failed once: nodes start one by one from then on
};

}  // namespace quorvex
