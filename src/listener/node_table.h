// The board's nodes: which numbers are taken, by which process and which address. Admitting
// and freeing take time that grows at most with the logarithm of the number of nodes, so the
// thousandth caller of a burst is let in as fast as the first.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <set>
#include <string>
#include <unordered_map>

namespace quorvex {

/// Read by a caller turned away because every node is taken.
inline constexpr char kAllLinesBusy[] = "All lines are busy. Please call again later.";
/// Read by a caller turned away because their address already holds its share of nodes.
inline constexpr char kAddressBusy[] =
    "Too many calls from your address at once. Please call again later.";

/// What a caller turned away reads for what NodeTable::admit said: 0 the board is full, -1
/// their address holds its share.
inline const char* busyText(int admitted) {
  return admitted == 0 ? kAllLinesBusy : kAddressBusy;
}

struct Node {
  int number = 0;
  pid_t pid = 0;
  std::string address;
  std::chrono::steady_clock::time_point start;
};

class NodeTable {
 public:
  /// A table of maxNodes numbers, of which one address may hold maxPerAddress at once.
  NodeTable(int maxNodes, int maxPerAddress) : maxNodes_(maxNodes), maxPerAddress_(maxPerAddress) {}

  /// The number a new caller from address gets, lowest free first; 0 when the board is
  /// full, -1 when that address holds its share already.
  int admit(const std::string& address) const;
  /// Takes node number (one admit gave) for pid.
  void add(int number, pid_t pid, const std::string& address);
  /// Frees the node pid ran; the freed entry, or none (number 0) for an unknown pid.
  Node remove(pid_t pid);
  /// How many nodes are taken.
  int busy() const { return static_cast<int>(nodes_.size()); }
  /// How many nodes the board has.
  int maxNodes() const { return maxNodes_; }
  /// The nodes taken, by the process serving each.
  const std::unordered_map<pid_t, Node>& nodes() const { return nodes_; }
  /// The node numbered number, or none when it is free; looks through every node (for the
  /// sysop's commands, never for a caller's admission).
  const Node* find(int number) const;

 private:
  int maxNodes_;
  int maxPerAddress_;
  std::unordered_map<pid_t, Node> nodes_;             // by the process serving the node
  int nextUnused_ = 1;                                // this number and all above are free
  std::set<int> freed_;                               // free numbers below nextUnused_
  std::unordered_map<std::string, int> fromAddress_;  // nodes per address, none kept at 0
};

}  // namespace quorvex
