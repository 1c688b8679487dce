#include "telnet/telnet_pipe_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace quorvex {
namespace {

/// The board's side of a door's standard input and output.
struct Pipes {
  Pipes() {
    EXPECT_EQ(pipe2(toDoor, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(fromDoor, O_CLOEXEC), 0);
  }
  // Skips ends marked -1. A test that closes an end early must set it to -1, or the number would
  // be closed twice.
  ~Pipes() {
    for (int fd : {toDoor[0], toDoor[1], fromDoor[0], fromDoor[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  void send(const std::string& bytes) {
    ASSERT_EQ(write(toDoor[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  std::string taken() {
    char buffer[256];
    // A single read, which blocks while the pipe is empty, so call it only after the line has
    // written.
    ssize_t got = read(fromDoor[0], buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : "";
  }
  int toDoor[2] = {-1, -1};
  int fromDoor[2] = {-1, -1};
};

Deadline soon() {
  return Clock::now() + std::chrono::seconds(10);
}

TEST(TelnetPipeLine, FramesWithoutNegotiating) {
  Pipes pipes;
  TelnetPipeLine line(pipes.toDoor[0], pipes.fromDoor[1]);
  // A command alone is no key: the read waits on for one.
  pipes.send("\xff\xf1");
  std::string keys;
  EXPECT_EQ(line.read(keys, Clock::now() + std::chrono::milliseconds(50)), ReadStatus::Timeout);
  pipes.send(
      "\xff\xfb\x01"
      "a\xff\xff"
      "b");
  ASSERT_EQ(line.read(keys, soon()), ReadStatus::Data);
  EXPECT_EQ(keys,
            "a\xff"
            "b");

  ASSERT_TRUE(line.write("x\xffy\r\n"));
  EXPECT_EQ(pipes.taken(), "x\xff\xffy\r\n") << "255 doubled, nothing answered or offered";
}

TEST(TelnetPipeLine, TheBoardClosingIsAHangup) {
  Pipes pipes;
  TelnetPipeLine line(pipes.toDoor[0], pipes.fromDoor[1]);
  // Closing the only write end is what gives the line an end of file on its input.
  close(pipes.toDoor[1]);
  pipes.toDoor[1] = -1;
  std::string keys;
  EXPECT_EQ(line.read(keys, soon()), ReadStatus::Closed);
  EXPECT_TRUE(line.hungUp());
  // The output pipe still has its reader, so this write is refused because of the hangup seen on
  // the input.
  EXPECT_FALSE(line.write("x"));
}

}  // namespace
}  // namespace quorvex
