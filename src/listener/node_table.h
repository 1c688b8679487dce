// The board's nodes: which numbers are taken, by which process and which address.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace quorvex {

/// Read by a caller turned away because every node is taken.
inline constexpr char kAllLinesBusy[] = "All lines are busy. Please call again later.";
/// Read by a caller turned away because their address already holds its share of nodes.
inline constexpr char kAddressBusy[] =
    "Too many calls from your address at once. Please call again later.";

struct Node {
  int number = 0;
  pid_t pid = 0;
  std::string address;
  std::chrono::steady_clock::time_point start;
};

struct NodeTable {
  int maxNodes = 32;
  int maxPerAddress = 4;
  std::vector<Node> nodes;

  /// The number a new caller from address gets, lowest free first; 0 when the board is
  /// full, -1 when that address holds its share already.
  int admit(const std::string& address) const;
  /// Takes node number for pid.
  void add(int number, pid_t pid, const std::string& address);
  /// Frees the node pid ran; the freed entry, or none (number 0) for an unknown pid.
  Node remove(pid_t pid);
};

}  // namespace quorvex
