#include "listener/node_table.h"

#include <algorithm>

namespace quorvex {

int NodeTable::admit(const std::string& address) const {
  if (static_cast<int>(nodes.size()) >= maxNodes) return 0;
  auto fromAddress = std::count_if(nodes.begin(), nodes.end(),
                                   [&](const Node& node) { return node.address == address; });
  if (fromAddress >= maxPerAddress) return -1;
  for (int number = 1;; ++number) {
    bool taken = std::any_of(nodes.begin(), nodes.end(),
                             [&](const Node& node) { return node.number == number; });
    if (!taken) return number;
  }
}

void NodeTable::add(int number, pid_t pid, const std::string& address) {
  nodes.push_back(Node{number, pid, address, std::chrono::steady_clock::now()});
}

Node NodeTable::remove(pid_t pid) {
  auto it =
      std::find_if(nodes.begin(), nodes.end(), [&](const Node& node) { return node.pid == pid; });
  if (it == nodes.end()) return Node{};
  Node gone = *it;
  nodes.erase(it);
  return gone;
}

}  // namespace quorvex
