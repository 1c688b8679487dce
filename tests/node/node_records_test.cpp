// Each node's record in memory shared with the listener: what the listener opens, what the
// node writes of itself and reads of the sysop's orders, across a fork.
#include "node/node_records.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

namespace quorvex {
namespace {

// Runs the shared node records through a caller's stay: a node is opened, authenticated, given a
// place and closed, and after each step the tests read back the view or the count of callers not
// yet authenticated. Messages go the other way: post queues them and takeMessages hands over those
// past the reader's own counter, which the test keeps between calls. The last test forks, so that
// a child writes its record and acts on a message and a hangup that come from the parent.
TEST(NodeRecords, AnOpenedNodeReadsBackUntilItIsClosed) {
  SharedNodeRecords records(4);
  ASSERT_TRUE(records.usable());
  EXPECT_FALSE(records.read(2));
  // Taken before open, so that the connection time has a lower bound whatever second the clock is
  // in.
  const int64_t before = static_cast<int64_t>(time(nullptr));
  records.open(2, NodeForm::Ssh, "2001:db8::7", false);
  std::optional<NodeView> view = records.read(2);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->number, 2);
  EXPECT_EQ(view->form, NodeForm::Ssh);
  EXPECT_EQ(view->address, "2001:db8::7");
  EXPECT_EQ(view->handle, "");
  EXPECT_EQ(view->place, "login");
  EXPECT_FALSE(view->authenticated);
  EXPECT_GE(view->connectedAt, before);
  EXPECT_EQ(view->lastInputAt, view->connectedAt);
  EXPECT_EQ(records.unauthenticated(), 1);

  records.authenticate(2, "Pilot");
  records.setPlace(2, "reading BLT-2");
  view = records.read(2);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->handle, "Pilot");
  EXPECT_EQ(view->place, "reading BLT-2");
  EXPECT_TRUE(view->authenticated);
  EXPECT_EQ(records.unauthenticated(), 0);

  records.close(2);
  EXPECT_FALSE(records.read(2));
  EXPECT_TRUE(records.readAll().empty());
  // Numbers outside the records are nobody's.
  for (int number : {0, 5, -1}) {
    // With four records, 0 and -1 fall below the first number and 5 above the last. open returns
    // nothing here, so the read and the post after it are what show that it left no trace.
    records.open(number, NodeForm::Telnet, "x", false);
    EXPECT_FALSE(records.read(number));
    EXPECT_FALSE(records.post(number, "hi"));
  }
}

TEST(NodeRecords, TheCountOfCallersNotAuthenticatedFollowsEveryChange) {
  SharedNodeRecords records(8);
  records.open(1, NodeForm::Ssh, "a", false);
  records.open(2, NodeForm::Telnet, "b", false);
  // The last argument true opens node 3 as already authenticated, so three opens count only two.
  records.open(3, NodeForm::Telnet, "c", true);
  EXPECT_EQ(records.unauthenticated(), 2);
  records.authenticate(1, "Ava");
  records.authenticate(1, "Ava");  // once only
  EXPECT_EQ(records.unauthenticated(), 1);
  records.close(2);  // gone before the login
  // The count goes from 1 to 0 at the first close. A second close that subtracted again would take
  // it below zero.
  records.close(2);
  EXPECT_EQ(records.unauthenticated(), 0);
  records.close(1);
  records.close(3);
  EXPECT_EQ(records.unauthenticated(), 0);
  records.open(4, NodeForm::Browser, "d", false);
  // Opening over an open record has to replace its share of the count: the result is 1, not 2.
  records.open(4, NodeForm::Browser, "d", false);  // never left open twice
  EXPECT_EQ(records.unauthenticated(), 1);
  records.noneInUse();
  EXPECT_EQ(records.unauthenticated(), 0);
}

TEST(NodeRecords, TextsLongerThanTheirFieldsAreCut) {
  SharedNodeRecords records(1);
  records.open(1, NodeForm::Telnet, std::string(200, 'a'), true);
  records.authenticate(1, std::string(200, 'h'));
  records.setPlace(1, std::string(200, 'p'));
  std::optional<NodeView> view = records.read(1);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->address, std::string(kRecordAddressBytes, 'a'));
  EXPECT_EQ(view->handle, std::string(kRecordHandleBytes, 'h'));
  EXPECT_EQ(view->place, std::string(kRecordPlaceBytes, 'p'));
  ASSERT_TRUE(records.post(1, std::string(1000, 'm')));
  // The reader's position, starting before the first message.
  uint32_t seen = 0;
  EXPECT_EQ(records.takeMessages(1, seen),
            std::vector<std::string>{std::string(kRecordMessageBytes, 'm')});
}

TEST(NodeRecords, MessagesAreTakenOnceInOrderAndTheOldestGoBeyondFour) {
  SharedNodeRecords records(1);
  records.open(1, NodeForm::Browser, "127.0.2.1", true);
  uint32_t seen = 0;
  EXPECT_TRUE(records.takeMessages(1, seen).empty());
  records.post(1, "one");
  records.post(1, "two");
  EXPECT_EQ(records.takeMessages(1, seen), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(records.takeMessages(1, seen).empty());
  // Two messages are already taken, and five more come before the next read. Only four are kept,
  // so "3" is overwritten and the reader gets "4" to "7".
  for (const char* text : {"3", "4", "5", "6", "7"}) records.post(1, text);
  EXPECT_EQ(records.takeMessages(1, seen), (std::vector<std::string>{"4", "5", "6", "7"}));
  // A new caller on the node never reads the last one's messages or hangup.
  records.askHangup(1);
  records.post(1, "for the last caller");
  records.close(1);
  records.open(1, NodeForm::Telnet, "127.0.2.2", true);
  // A counter from zero stands for a new caller's process, which knows nothing of earlier
  // messages; the old post must stay hidden even from it.
  uint32_t fresh = 0;
  EXPECT_TRUE(records.takeMessages(1, fresh).empty());
  EXPECT_FALSE(records.hangupAsked(1));
  EXPECT_FALSE(records.watching(1));
}

TEST(NodeRecords, ANodeProcessWritesWhatTheListenerReadsAndReadsWhatItPosts) {
  SharedNodeRecords records(3);
  records.open(3, NodeForm::Telnet, "127.0.0.9", false);
  // Posted before the fork, so it is waiting when the child first looks.
  ASSERT_TRUE(records.post(3, "hello"));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    uint32_t seen = 0;
    bool heard = records.takeMessages(3, seen) == std::vector<std::string>{"hello"};
    records.watch(3);
    records.authenticate(3, "Ava");
    records.setPlace(3, "downloading BLT-7.ASC");
    // Written after the three changes to the record, so that the parent, blocked in its read,
    // looks at the record only once they are made.
    [[maybe_unused]] ssize_t wrote = write(ready[1], "x", 1);
    // Ends when the listener asks it to.
    for (int i = 0; i < 1000 && !records.hangupAsked(3); ++i) usleep(10000);
    // _exit leaves without running the test framework's clean-up a second time in the child.
    // Status 0 needs both the message and the hangup; without a hangup the loop gives up after
    // about ten seconds.
    _exit(heard && records.hangupAsked(3) ? 0 : 1);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  std::optional<NodeView> view = records.read(3);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->handle, "Ava");
  EXPECT_EQ(view->place, "downloading BLT-7.ASC");
  EXPECT_TRUE(records.watching(3));
  // Has to come before waitpid, which would otherwise wait out the child's whole loop and then
  // find status 1.
  EXPECT_TRUE(records.askHangup(3));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace quorvex
