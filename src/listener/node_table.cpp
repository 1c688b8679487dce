#include "listener/node_table.h"

namespace quorvex {

int NodeTable::admit(const std::string& address) const {
  if (busy() >= maxNodes_) return 0;
  auto held = fromAddress_.find(address);
  if (held != fromAddress_.end() && held->second >= maxPerAddress_) return -1;
  return freed_.empty() ? nextUnused_ : *freed_.begin();
}

void NodeTable::add(int number, pid_t pid, const std::string& address) {
  if (number == nextUnused_) {
    ++nextUnused_;
  } else {
    freed_.erase(number);
  }
  nodes_[pid] = Node{number, pid, address, std::chrono::steady_clock::now()};
  ++fromAddress_[address];
}

Node NodeTable::remove(pid_t pid) {
  auto it = nodes_.find(pid);
  if (it == nodes_.end()) return Node{};
  Node gone = std::move(it->second);
  nodes_.erase(it);
  auto held = fromAddress_.find(gone.address);
  if (held != fromAddress_.end() && --held->second <= 0) fromAddress_.erase(held);
  if (gone.number == nextUnused_ - 1) {
    // The top number freed: the run of free numbers below it joins the unused ones.
    --nextUnused_;
    while (!freed_.empty() && *freed_.rbegin() == nextUnused_ - 1) {
      freed_.erase(std::prev(freed_.end()));
      --nextUnused_;
    }
  } else {
    freed_.insert(gone.number);
  }
  return gone;
}

const Node* NodeTable::find(int number) const {
  for (const auto& [pid, node] : nodes_) {
    if (node.number == number) return &node;
  }
  return nullptr;
}

}  // namespace quorvex
