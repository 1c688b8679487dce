// How each node's call ended, as the node itself saw it, kept in memory shared with the
// listener: a node killed at shutdown while it still wrote its records (or hung otherwise)
// is logged with its caller's real ending, not the kill.
#pragma once

#include <chrono>
#include <optional>

namespace quorvex {

struct NodeEnding {
  int status = 0;  // the node's exit status for that ending (NodeStatus)
  std::chrono::steady_clock::time_point at;
};

/// Makes room for nodes numbered 1 to maxNodes, shared with every process forked after;
/// false when none could be made (endings are then not kept).
bool makeNodeEndings(int maxNodes);
/// Forgets node number's ending, before a new caller is put on it.
void clearNodeEnding(int number);
/// Notes, in the node, how its call ended, before whatever may still hold the node.
void noteNodeEnding(int number, int status);
/// How node number's call ended, when its node noted it.
std::optional<NodeEnding> nodeEnding(int number);

}  // namespace quorvex
