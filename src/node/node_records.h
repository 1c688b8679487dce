// What the listener knows of each node, and what the sysop tells it: one record per node
// number in memory shared between the listener and its nodes (see "Who is on" in
// doc/architecture.md).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "visit/shared_memory.h"

namespace quorvex {

/// How a node's caller came.
enum class NodeForm : uint8_t { None, Telnet, Ssh, Browser };

/// The sysop's word for form.
const char* nodeFormName(NodeForm form);

/// A copy of one node's record, as the sysop sees it.
struct NodeView {
  int number = 0;
  NodeForm form = NodeForm::None;
  std::string address;
  std::string handle;  // empty until the caller's handle is accepted
  std::string place;   // login, menu, reading NAME, downloading NAME
  bool authenticated = false;
  int64_t connectedAt = 0;  // seconds since the epoch
  int64_t lastInputAt = 0;  // seconds since the epoch; the connect time before any key
};

/// The longest text each field keeps; longer ones are cut there.
inline constexpr size_t kRecordAddressBytes = 64;
inline constexpr size_t kRecordHandleBytes = 40;
inline constexpr size_t kRecordPlaceBytes = 64;
inline constexpr size_t kRecordMessageBytes = 480;

class SharedNodeRecords {
 public:
  /// The listener's: records for nodes 1 to nodes, in memory it hands to each node.
  explicit SharedNodeRecords(int nodes);
  /// A node's: the listener's records on fd (taken over); nullptr when fd holds none.
  static std::unique_ptr<SharedNodeRecords> mapHanded(int fd);
  /// The descriptor to hand to a node; -1 in a node.
  int fd() const { return memory_.fd(); }
  SharedNodeRecords(const SharedNodeRecords&) = delete;
  SharedNodeRecords& operator=(const SharedNodeRecords&) = delete;

  /// False when no shared memory could be had: every operation then does nothing.
  bool usable() const { return records_ != nullptr; }
  /// How many node numbers there are records for.
  int size() const { return count_; }

  // The listener's side.
  /// Listener: node number taken by a caller of form from address, now, before its
  /// process serves them; authenticated when they need no login.
  void open(int number, NodeForm form, std::string_view address, bool authenticated);
  /// Listener: node number is free again (its process has ended).
  void close(int number);
  /// A copy of node number's record; none when it is free, or while a write to it does
  /// not finish (a node killed in the middle of one).
  std::optional<NodeView> read(int number) const;
  /// Every node in use, by number.
  std::vector<NodeView> readAll() const;
  /// How many nodes in use hold callers not yet authenticated; in constant time, so a
  /// flood of connections costs each admission the same whatever the number of nodes.
  int unauthenticated() const;
  /// Listener: no node is in use (every process ended), so none is unauthenticated: puts
  /// right a count a node killed inside authenticate() left one too high.
  void noneInUse();
  /// Listener: leaves text for node number's caller; false when the node is free.
  bool post(int number, std::string_view text);
  /// Listener: asks node number to end its call; false when the node is free.
  bool askHangup(int number);

  // The node's side.
  /// Node: where its caller is now.
  void setPlace(int number, std::string_view place);
  /// Node: its caller is authenticated, with handle (empty on a board without accounts).
  void authenticate(int number, std::string_view handle);
  /// Node: its caller typed something just now.
  void keyed(int number);
  /// Node: the messages posted since seen (which it moves on); the oldest are lost when
  /// more came than a record keeps.
  std::vector<std::string> takeMessages(int number, uint32_t& seen) const;
  /// Node: true when the sysop asked it to end its call.
  bool hangupAsked(int number) const;
  /// Node: its caller is on a line that looks at the sysop's hangup and messages now.
  void watch(int number);
  /// True when node number looks at the sysop's hangup and messages (else only a kill ends
  /// it: a caller still in the SSH handshake or the telnet negotiation).
  bool watching(int number) const;

 private:
  struct Record;
  struct Totals;
  explicit SharedNodeRecords(SharedMemory memory);
  Record* recordOf(int number) const;

  SharedMemory memory_;
  Totals* totals_ = nullptr;  // at the start of the shared memory, the records after it
  Record* records_ = nullptr;
  int count_ = 0;
};

}  // namespace quorvex
