/*
 * Drives one end of a loopback connection through SocketLine while the test plays the caller on
 * the other end. The tests cover reading against a deadline, the ways a caller can be lost
 * (closing, or no longer reading) and what a signal does to a waiting read. Once the line has seen
 * the caller go, it stays hung up and writes return false. Loops with generous time limits stand
 * wherever the system may deliver data or a reset a little late.
 */
#include "line/socket_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/telnet_client.h"

namespace quorvex {
namespace {

using testing::LoopbackPair;
using namespace std::chrono_literals;

Deadline in(std::chrono::milliseconds wait) {
  return Clock::now() + wait;
}

// MSG_NOSIGNAL turns a lost peer into a plain false instead of SIGPIPE; a partial send counts as
// failure too.
bool sendAll(int fd, std::string_view bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

TEST(SocketLine, ReadsWhatArrivesAndTimesOutWhenNothingDoes) {
  LoopbackPair pair;
  SocketLine line(pair.board);
  std::string got;
  EXPECT_EQ(line.read(got, in(20ms)), ReadStatus::Timeout);
  ASSERT_TRUE(sendAll(pair.caller, "keys"));
  // A stream may hand over the four bytes in pieces, so reading goes on until all are in.
  while (got.size() < 4 && line.read(got, in(10s)) == ReadStatus::Data) {
  }
  EXPECT_EQ(got, "keys");
  EXPECT_FALSE(line.hungUp());
  EXPECT_EQ(line.sequenceTail(), 500ms);
}

TEST(SocketLine, DeadlineAlreadyPassedStillTakesWhatIsThere) {
  LoopbackPair pair;
  SocketLine line(pair.board);
  ASSERT_TRUE(sendAll(pair.caller, "k"));
  std::string got;
  // The byte may need a moment to cross, so the read is repeated. Each call gets a deadline one
  // second in the past, so it may only take what is already there.
  Deadline until = in(10s);
  while (got.empty() && Clock::now() < until) line.read(got, Clock::now() - 1s);
  EXPECT_EQ(got, "k");
}

TEST(SocketLine, CallerGoneIsClosedAndWritesFailWithoutSigpipe) {
  LoopbackPair pair;
  SocketLine line(pair.board);
  close(pair.take());
  std::string got;
  EXPECT_EQ(line.read(got, in(10s)), ReadStatus::Closed);
  EXPECT_TRUE(line.hungUp());
  // SIGPIPE would by default end the whole test program, so getting past this line is part of the
  // check.
  EXPECT_FALSE(line.write("anyone there?"));
  EXPECT_EQ(line.read(got, in(10s)), ReadStatus::Closed);
}

// Unlike the test above, nothing is read first, so the loss has to come to light through writing
// alone.
TEST(SocketLine, WritingToAGoneCallerEndsFalseWithoutSigpipe) {
  LoopbackPair pair;
  SocketLine line(pair.board);
  close(pair.take());
  // The first writes may still be taken by the system; the reset that answers them ends it.
  Deadline until = in(10s);
  while (line.write(std::string(1024, 'x')) && Clock::now() < until) {
  }
  EXPECT_TRUE(line.hungUp());
}

TEST(SocketLine, CallerWhoStopsReadingIsAHangupAfterTheStallLimit) {
  LoopbackPair pair;
  // Small buffers keep the system from swallowing much of the 16 MiB written below. The caller
  // never reads, so the write gets stuck and the 200 ms limit has to end it.
  int small = 4096;
  setsockopt(pair.board, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(pair.caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  SocketLine line(pair.board, 200ms);
  EXPECT_FALSE(line.write(std::string(16 << 20, 'x')));
  EXPECT_TRUE(line.hungUp());
}

TEST(SocketLine, SignalEndsAReadEarlySoTheCallerCanLookWhy) {
  struct sigaction action {};
  // The handler does nothing, but it must be there: by default SIGUSR1 ends the process.
  // SA_RESTART is not set, so waiting calls are interrupted.
  action.sa_handler = [](int) {};
  struct sigaction previous {};
  sigaction(SIGUSR1, &action, &previous);
  LoopbackPair pair;
  SocketLine line(pair.board);
  std::atomic<bool> returned = false;
  pthread_t reader = pthread_self();
  // Again and again: one signal might come before the read starts waiting.
  std::thread signalling([&] {
    while (!returned) {
      pthread_kill(reader, SIGUSR1);
      std::this_thread::sleep_for(5ms);
    }
  });
  std::string got;
  auto started = Clock::now();
  ReadStatus status = line.read(got, in(60s));
  // Set before the join, or the thread would go on signalling and the join would never return.
  returned = true;
  signalling.join();
  // Only after the join, since a late signal would otherwise meet the old handling.
  sigaction(SIGUSR1, &previous, nullptr);
  // An interrupted read reports Timeout long before its 60 seconds are up, so a caller cannot take
  // that status as proof that the deadline has passed.
  EXPECT_EQ(status, ReadStatus::Timeout);
  EXPECT_LT(Clock::now() - started, 30s);
  EXPECT_FALSE(line.hungUp());
}

TEST(SocketLine, LeavesTheSocketsFlagsAsItFoundThem) {
  for (bool nonBlocking : {false, true}) {
    LoopbackPair pair;
    int before = fcntl(pair.board, F_GETFL);
    if (nonBlocking) fcntl(pair.board, F_SETFL, before | O_NONBLOCK);
    // Read again after the change, so that the comparison is with the flags the line was really
    // given.
    before = fcntl(pair.board, F_GETFL);
    SocketLine line(pair.board);
    std::string got;
    EXPECT_EQ(line.read(got, in(20ms)), ReadStatus::Timeout) << nonBlocking;
    ASSERT_TRUE(sendAll(pair.caller, "k"));
    EXPECT_EQ(line.read(got, in(10s)), ReadStatus::Data) << nonBlocking;
    EXPECT_TRUE(line.write("shown"));
    // By now the line has timed out, read and written once, and none of it may have left
    // O_NONBLOCK switched.
    EXPECT_EQ(fcntl(pair.board, F_GETFL), before) << nonBlocking;
  }
}

}  // namespace
}  // namespace quorvex
