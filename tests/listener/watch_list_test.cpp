// One turn of the listener's loop: each descriptor at its place, woken by the soonest of
// its deadlines.
#include "listener/watch_list.h"

#include <gtest/gtest.h>

#include <optional>

namespace quorvex {
namespace {

using std::chrono::seconds;

TEST(WatchList, FixedDescriptorsAtTheirNamedPlacesThenBrowserEndsThenHeaders) {
  HostOptions options;
  std::string module;
  Listener listener(options, module);
  listener.listening = 10;
  listener.wake[0] = 11;
  listener.health = 12;
  listener.metrics = 13;
  listener.webListening = 14;
  listener.sshListening = 15;
  listener.webPending.push_back(PendingWeb{1, 20, "127.0.0.1"});
  const Deadline later = Clock::now() + seconds(60);
  listener.pending.push_back(PendingHeader{30, "127.0.0.1", later, {}, CallerPort::Telnet});
  // Peeked at in part: not watched until its next look.
  listener.pending.push_back(PendingHeader{31, "127.0.0.1", later, {}, CallerPort::Ssh, later});

  WatchList watch = watchListFor(listener);
  const std::pair<PollSlot, int> fixed[] = {{kTelnetSlot, 10}, {kSignalSlot, 11},
                                            {kHealthSlot, 12}, {kMetricsSlot, 13},
                                            {kWebSlot, 14},    {kSshSlot, 15}};
  for (auto [slot, fd] : fixed) EXPECT_EQ(watch.fds[slot].fd, fd) << "slot " << slot;
  ASSERT_EQ(watch.fds.size(), kFixedSlots + 3);
  EXPECT_EQ(watch.fds[kFixedSlots].fd, 20);
  EXPECT_EQ(watch.fds[kFixedSlots + 1].fd, 30);
  EXPECT_EQ(watch.fds[kFixedSlots + 2].fd, -1);

  watch.fds[kWebSlot].revents = POLLIN;
  watch.fds[kFixedSlots + 1].revents = POLLIN;
  EXPECT_TRUE(watch.ready(kWebSlot));
  EXPECT_FALSE(watch.ready(kTelnetSlot));
  EXPECT_EQ(watch.readable(), std::vector<int>{30});
}

TEST(WatchList, ControlConnectionsComeLastReadingUntilAnsweredThenWriting) {
  HostOptions options;
  std::string module;
  Listener listener(options, module);
  listener.control = 16;
  listener.pending.push_back(
      PendingHeader{30, "127.0.0.1", Deadline::max(), {}, CallerPort::Telnet});
  const Deadline soon = Clock::now() + seconds(2);
  listener.controlConnections.push_back(ControlConnection{40, {}, {}, soon});
  listener.controlConnections.push_back(
      ControlConnection{41, "who\n", "ok\n", soon + seconds(1), true});
  WatchList watch = watchListFor(listener);
  EXPECT_EQ(watch.fds[kControlSlot].fd, 16);
  ASSERT_EQ(watch.fds.size(), kFixedSlots + 3);
  EXPECT_EQ(watch.fds[kFixedSlots + 1].fd, 40);
  EXPECT_EQ(watch.fds[kFixedSlots + 1].events, POLLIN);
  EXPECT_EQ(watch.fds[kFixedSlots + 2].fd, 41);
  EXPECT_EQ(watch.fds[kFixedSlots + 2].events, POLLOUT);
  EXPECT_EQ(watch.wakeAt, soon);
}

TEST(WatchList, WakesAtTheSoonestDeadlineWhicheverWaitHasIt) {
  const Deadline base = Clock::now() + seconds(3600);
  struct Header {
    Deadline deadline;
    Deadline peekAt;
  };
  struct Case {
    const char* name;
    Deadline spoolAt;
    std::optional<Deadline> webTurnEnds;
    std::vector<Header> headers;
    Deadline expected;
  } cases[] = {
      {"nothing to wait for", Deadline::max(), std::nullopt, {}, Deadline::max()},
      {"the spool alone", base + seconds(30), std::nullopt, {}, base + seconds(30)},
      {"the spool before a browser's turn ends",
       base + seconds(1),
       base + seconds(5),
       {},
       base + seconds(1)},
      {"a browser's turn before the spool",
       base + seconds(30),
       base + seconds(5),
       {},
       base + seconds(5)},
      {"the soonest of the headers",
       base + seconds(30),
       base + seconds(5),
       {{base + seconds(4), {}}, {base + seconds(2), {}}, {base + seconds(3), {}}},
       base + seconds(2)},
      {"a header peeked at in part, looked at again before its deadline",
       base + seconds(30),
       std::nullopt,
       {{base + seconds(5), base + seconds(1)}},
       base + seconds(1)},
      {"a header peeked at in part whose deadline comes first",
       base + seconds(30),
       std::nullopt,
       {{base + seconds(1), base + seconds(2)}},
       base + seconds(1)},
  };
  for (const Case& c : cases) {
    HostOptions options;
    std::string module;
    Listener listener(options, module);
    listener.nextSpoolFlush = c.spoolAt;
    if (c.webTurnEnds)
      listener.webWaiting.push_back(WaitingWeb{40, "127.0.0.1", "", *c.webTurnEnds});
    for (const Header& header : c.headers) {
      listener.pending.push_back(
          PendingHeader{41, "127.0.0.1", header.deadline, {}, CallerPort::Telnet, header.peekAt});
    }
    EXPECT_EQ(watchListFor(listener).wakeAt, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quorvex
