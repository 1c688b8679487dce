// Memory the listener shares with its nodes, mapped by a node from the descriptor it was
// handed: one memory for both, and nothing else taken for it.
#include "visit/shared_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "node/node_endings.h"
#include "node/node_records.h"
#include "visit/board_counters.h"

namespace quorvex {
namespace {

// F_GETFD only reads the descriptor's flags and fails with -1 on a closed one, so asking changes
// nothing.
bool isOpen(int fd) {
  return fcntl(fd, F_GETFD) >= 0;
}

// Each kind of memory is written on one side and read on the other, which a private copy would
// fail.
TEST(SharedMemory, WhatANodeMapsFromItsDescriptorIsTheListenersMemory) {
  SharedBoardCounters listener;
  ASSERT_NE(listener.counters(), nullptr);
  ASSERT_GE(listener.fd(), 0);
  EXPECT_NE(fcntl(listener.fd(), F_GETFD) & FD_CLOEXEC, 0);
  // mapHanded closes the descriptor it is given, so it gets a duplicate and the listener keeps its
  // own. A duplicate also starts without the close-on-exec flag checked above.
  int handed = dup(listener.fd());
  std::unique_ptr<SharedBoardCounters> node = SharedBoardCounters::mapHanded(handed);
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(isOpen(handed)) << "the node keeps no descriptor once mapped";
  EXPECT_EQ(node->fd(), -1);
  ++node->counters()->downloads;
  ++listener.counters()->visitsQuit;
  EXPECT_EQ(listener.counters()->downloads, 1u);
  EXPECT_EQ(node->counters()->visitsQuit, 1u);

  SharedNodeRecords records(3);
  std::unique_ptr<SharedNodeRecords> nodeRecords = SharedNodeRecords::mapHanded(dup(records.fd()));
  ASSERT_NE(nodeRecords, nullptr);
  EXPECT_EQ(nodeRecords->size(), 3);
  records.open(3, NodeForm::Telnet, "127.0.2.1", false);
  // The listener opened node 3 as unauthenticated; this call through the node's mapping is what
  // brings the listener's count back to 0. Nodes count from 1, so 3 is the last of three.
  nodeRecords->authenticate(3, "Pilot");
  std::optional<NodeView> view = records.read(3);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->handle, "Pilot");
  EXPECT_EQ(records.unauthenticated(), 0);

  SharedNodeEndings endings(2);
  std::unique_ptr<SharedNodeEndings> nodeEndings = SharedNodeEndings::mapHanded(dup(endings.fd()));
  ASSERT_NE(nodeEndings, nullptr);
  nodeEndings->note(2, 12);
  ASSERT_TRUE(endings.ending(2));
  EXPECT_EQ(endings.ending(2)->status, 12);
  EXPECT_FALSE(endings.ending(1));
  nodeEndings->note(3, 12);  // beyond the listener's nodes: nothing
  endings.clear(2);
  EXPECT_FALSE(nodeEndings->ending(2));
}

// Both directions must fail. If the memory could shrink, the listener's next access to its mapping
// would raise SIGBUS.
TEST(SharedMemory, ANodeCannotResizeTheMemoryUnderTheListener) {
  SharedBoardCounters listener;
  int handed = dup(listener.fd());
  EXPECT_NE(ftruncate(handed, 0), 0);
  EXPECT_NE(ftruncate(handed, 1 << 20), 0);
  close(handed);
  ++listener.counters()->downloads;  // still there, whole
  EXPECT_EQ(listener.counters()->downloads, 1u);
}

TEST(SharedMemory, ADescriptorHoldingNoSuchMemoryIsRefused) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  close(pipeEnds[1]);
  int unsealed = memfd_create("unsealed", MFD_CLOEXEC);
  // Exactly the right size but without seals, so a check of the size alone would let it through.
  ASSERT_EQ(ftruncate(unsealed, sizeof(BoardCounters)), 0);
  SharedMemory tooSmall = SharedMemory::make("small", 8);
  SharedNodeRecords records(2);
  // Descriptors owned by an object go in as duplicates, since a refusal closes what it was handed
  // just as a success does. The last one is sound shared memory of another kind.
  for (int fd : {-1, pipeEnds[0], unsealed, dup(tooSmall.fd()), dup(records.fd())}) {
    EXPECT_EQ(SharedBoardCounters::mapHanded(fd), nullptr) << fd;
    if (fd >= 0) {
      EXPECT_FALSE(isOpen(fd)) << fd;
    }
  }
  SharedBoardCounters counters;
  EXPECT_EQ(SharedNodeRecords::mapHanded(dup(counters.fd())), nullptr);
  EXPECT_EQ(SharedNodeRecords::mapHanded(-1), nullptr);
  EXPECT_EQ(SharedNodeEndings::mapHanded(-1), nullptr);
  EXPECT_EQ(SharedNodeEndings::mapHanded(dup(tooSmall.fd())), nullptr);
}

}  // namespace
}  // namespace quorvex
