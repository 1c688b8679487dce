// Starting a node: fork, the handed descriptors put at their fixed numbers, then exec of the
// program itself (opened once at the listener's start, so an upgrade that replaces the file
// still starts nodes of the running version). The node holds only what it was handed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "node/node_handover.h"

namespace quorvex {

/// What one process is started with: each descriptor (-1: none) goes to its number in
/// handed::, and the words after its kind go on its command line.
struct NodeHandover {
  NodeRole role{};
  std::vector<std::string> words;
  int connection = -1;
  int log = -1;
  int counters = -1;
  int records = -1;
  int endings = -1;
  int settings = -1;
  int early = -1;
  int certificate = -1;
  int key = -1;
  int request = -1;
  int starterLink = -1;
  int tlsPlugin = -1;
};

class NodeStarter {
 public:
  /// Opens the running program to start nodes from; usable() says whether it could.
  NodeStarter();
  ~NodeStarter();
  NodeStarter(const NodeStarter&) = delete;
  NodeStarter& operator=(const NodeStarter&) = delete;

  bool usable() const { return program_ >= 0; }
  /// Starts a process as handover says; its pid, or -1 with errno when none could be forked.
  /// A process whose exec fails ends at once with the node failure status.
  pid_t start(const NodeHandover& handover) const;

 private:
  int program_ = -1;  // the program itself, an O_PATH descriptor
};

}  // namespace quorvex
