/*
 * Sends files with sendByZmodem over one end of a Unix socket pair while the other end is played
 * by a real rz, by the test itself or by nobody. Each case then checks the reported outcome, and
 * many also check that the sender process is gone or what the receiver's folder holds. Large files
 * are used where the transfer has to be interrupted midway, small ones where the opening or the
 * end matters.
 */
#include "transfer/zmodem_send.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "line/socket_line.h"
#include "support/test_support.h"
#include "transfer/child_process.h"
#include "zmodem_receiver.h"

namespace quorvex {
namespace {

using std::chrono::milliseconds;

/// A bulletin that holds every byte value and the runs a careless relay mangles: 255 (telnet
/// IAC), CR and CR NUL, NUL, 26 (DOS end of file), CAN (ZMODEM's escape) and a header.
std::string awkwardBytes(size_t size) {
  std::string bytes;
  for (int round = 0; round < 4; ++round) {
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  }
  bytes += std::string(700, '\xff');
  // Cycles through CR, LF, CR, NUL, CR. The index stays below 5, so the literal's own terminator
  // is not used, and each new cycle puts two CRs side by side.
  for (int i = 0; i < 200; ++i) bytes += "\r\n\r\0\r"[i % 5];
  bytes += std::string(300, '\0') + std::string(300, '\x1a') + std::string(300, '\x18');
  bytes +=
      "**\x18"
      "B0800000000022d\r\n"
      "\xff\xfd\x00\xff\xff\xfa";
  // A fixed seed gives the same filler on each run, so a failure can be repeated. The arithmetic
  // wraps at 32 bits, and the top byte is taken because the low bits of such a generator repeat
  // after short periods.
  uint32_t state = 12345;
  while (bytes.size() < size) {
    state = state * 1103515245 + 12345;
    bytes += static_cast<char>(state >> 24);
  }
  // Cuts the fixed runs short when size is smaller than they are.
  bytes.resize(size);
  return bytes;
}

// The count includes the descriptor opendir itself holds, so it is meaningful only when compared
// with another count taken the same way.
size_t openDescriptorCount() {
  size_t count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

/// A line over a socket pair: the host's end as a SocketLine, the caller's end as a fd.
struct LinePair {
  // Delegates so that both ends come from a single socketpair call.
  LinePair() : LinePair(socketPair()) {}
  ~LinePair() {
    close(host);
    if (far >= 0) close(far);
  }
  /// Hands the caller's end over to a receiver, which closes it.
  int giveFar() {
    int fd = far;
    // Marks the end as given away, so the destructor does not close a descriptor that now belongs
    // to someone else.
    far = -1;
    return fd;
  }
  // Must stay declared before line, whose initializer reads it; members are initialized in
  // declaration order.
  int host;
  int far;
  SocketLine line{host};

 private:
  struct Ends {
    int host = -1;
    int far = -1;
  };
  static Ends socketPair() {
    int pair[2] = {-1, -1};
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    return {pair[0], pair[1]};
  }
  explicit LinePair(Ends ends) : host(ends.host), far(ends.far) {}
};

/// Sends the file at path, opened here as the host opens it, under its own name.
TransferResult sendFile(Line& line, const std::string& path, const ZmodemOptions& options) {
  // A failed open is passed on as -1 for sendByZmodem to deal with. The name sent is the part
  // after the last slash, so "/tmp/a/BLT-1.ANS" goes out as "BLT-1.ANS".
  int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  TransferResult result = sendByZmodem(line, file, path.substr(path.rfind('/') + 1), options);
  if (file >= 0) close(file);
  return result;
}

ZmodemOptions quickOptions(bool escape = false) {
  ZmodemOptions options;
  options.escapeControls = escape;
  options.drain = milliseconds(100);
  return options;
}

// The parameter is the escapeControls option.
class ZmodemSendTest : public ::testing::TestWithParam<bool> {};

TEST_P(ZmodemSendTest, ReceivedFileIsByteIdentical) {
  testing::TempDir board, caller;
  const std::string content = awkwardBytes(64 * 1024);
  std::string path = board.write("BLT-1.ANS", content);
  // Taken before the line and receiver exist. They live in the inner block, so their descriptors
  // are closed again before the second count, and a difference means the transfer left one open.
  size_t descriptors = openDescriptorCount();
  TransferResult result;
  {
    LinePair pair;
    testing::ZmodemReceiver rz(pair.giveFar(), caller.path);
    ASSERT_GT(rz.rz, 0) << rz.error;
    result = sendFile(pair.line, path, quickOptions(GetParam()));
    EXPECT_TRUE(rz.finish());
  }
  EXPECT_EQ(result.outcome, TransferOutcome::Sent) << result.detail;
  EXPECT_EQ(result.bytes, content.size());
  // ZMODEM adds headers, checksums and escapes, so the line carries more bytes than the file has.
  EXPECT_GT(result.bytesToCaller, content.size());
  EXPECT_TRUE(testing::processGone(result.senderPid));
  EXPECT_EQ(testing::readWholeFile(caller.path + "/BLT-1.ANS"), content);
  EXPECT_EQ(openDescriptorCount(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(Escaping, ZmodemSendTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "EscapeControls" : "Binary";
                         });

TEST(ZmodemCancelTest, CancelBeforeTheFirstFrame) {
  testing::TempDir board;
  std::string path = board.write("BLT-1.ANS", awkwardBytes(64 * 1024));
  LinePair pair;
  std::string cancel(kZmodemCancel);
  // The cancel waits in the socket buffer before the sender starts, so it is there at the first
  // read and no file data may count as sent.
  ASSERT_EQ(write(pair.far, cancel.data(), cancel.size()), static_cast<ssize_t>(cancel.size()));
  TransferResult result = sendFile(pair.line, path, quickOptions());
  EXPECT_EQ(result.outcome, TransferOutcome::Cancelled) << result.detail;
  EXPECT_EQ(result.bytes, 0u);
  EXPECT_TRUE(testing::processGone(result.senderPid));
}

TEST(ZmodemCancelTest, ReceiverEndedMidTransfer) {
  testing::TempDir board, caller;
  std::string path = board.write("BIG.ANS", awkwardBytes(8 * 1024 * 1024));
  LinePair pair;
  // Terminating after 256 KiB of 8 MiB, one part in 32, leaves plenty unsent when rz cancels.
  testing::ZmodemReceiver rz(pair.giveFar(), caller.path,
                             {.hangUpAfter = {}, .terminateAfter = 256 * 1024});
  TransferResult result = sendFile(pair.line, path, quickOptions());
  EXPECT_EQ(result.outcome, TransferOutcome::Cancelled) << result.detail;
  EXPECT_FALSE(rz.finish());
  EXPECT_TRUE(testing::processGone(result.senderPid));
}

TEST(ZmodemCancelTest, ReceiverDeclinesAFileItHas) {
  testing::TempDir board, caller;
  std::string path = board.write("BLT-1.ANS", "new\n");
  // The same name already exists on the caller's side with other content, which makes rz skip the
  // file. The sender reports that as cancelled, and the old content has to survive.
  caller.write("BLT-1.ANS", "kept\n");
  LinePair pair;
  testing::ZmodemReceiver rz(pair.giveFar(), caller.path);
  TransferResult result = sendFile(pair.line, path, quickOptions());
  rz.finish();
  EXPECT_EQ(result.outcome, TransferOutcome::Cancelled) << result.detail;
  EXPECT_EQ(testing::readWholeFile(caller.path + "/BLT-1.ANS"), "kept\n");
}

TEST(ZmodemEndTest, SilentReceiverTimesOutAndGetsTheCancel) {
  testing::TempDir board;
  std::string path = board.write("BLT-1.ANS", "text\n");
  LinePair pair;
  ZmodemOptions options = quickOptions();
  // Nobody reads or writes the far end, but it stays open, so the sender sees silence and not a
  // hangup.
  options.inactivity = milliseconds(300);
  TransferResult result = sendFile(pair.line, path, options);
  EXPECT_EQ(result.outcome, TransferOutcome::TimedOut) << result.detail;
  EXPECT_TRUE(testing::processGone(result.senderPid));
  std::string seen;
  char buffer[4096];
  pollfd entry{pair.far, POLLIN, 0};
  // What was sent is still queued in the socket after sendFile returns. Reading goes on until the
  // cancel shows up, which may be split across reads, with at most 10 s of waiting before each
  // one.
  while (seen.find(kZmodemCancel) == std::string::npos && poll(&entry, 1, 10000) > 0) {
    ssize_t got = read(pair.far, buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<size_t>(got));
  }
  // Without this check the subtraction below could wrap around, and substr would throw.
  ASSERT_GE(seen.size(), kZmodemCancel.size());
  EXPECT_EQ(seen.substr(0, 3), "rz\r");
  EXPECT_EQ(seen.substr(seen.size() - kZmodemCancel.size()), kZmodemCancel);
}

TEST(ZmodemEndTest, HangupMidTransferEndsSz) {
  testing::TempDir board, caller;
  std::string path = board.write("BIG.ANS", awkwardBytes(8 * 1024 * 1024));
  LinePair pair;
  testing::ZmodemReceiver rz(pair.giveFar(), caller.path,
                             {.hangUpAfter = 256 * 1024, .terminateAfter = {}});
  TransferResult result = sendFile(pair.line, path, quickOptions());
  EXPECT_EQ(result.outcome, TransferOutcome::HungUp) << result.detail;
  // Shows that a sender was really started, so the check that it is gone concerns an actual
  // process.
  EXPECT_GT(result.senderPid, 0);
  EXPECT_TRUE(testing::processGone(result.senderPid));
  EXPECT_TRUE(pair.line.hungUp());
}

TEST(ZmodemEndTest, CallerGoneRightAfterTheFileStillCountsAsSent) {
  testing::TempDir board, caller;
  const std::string content = awkwardBytes(64 * 1024);
  std::string path = board.write("BLT-1.ANS", content);
  LinePair pair;
  // rz holds the far end itself, so the line closes the moment rz exits, while sz is
  // still saying goodbye.
  ChildCommand command;
  command.argv = {findProgram({"rz", "lrz"}, "/usr/bin:/bin").value_or("/usr/bin/rz")};
  command.input = pair.far;
  command.output = pair.far;
  command.workingDirectory = caller.path;
  Spawned rz = spawnChild(command);
  ASSERT_GT(rz.pid, 0) << rz.error;
  // The test's own copy has to go once rz has inherited its own. While it stayed open, the line
  // would not close when rz exits.
  close(pair.giveFar());
  TransferResult result = sendFile(pair.line, path, quickOptions());
  // Ends and reaps rz before its file is read.
  killAndReap(rz.pid);
  EXPECT_EQ(result.outcome, TransferOutcome::Sent) << result.detail;
  EXPECT_EQ(testing::readWholeFile(caller.path + "/BLT-1.ANS"), content);
}

// One way for a send to fail, with the text that its detail must contain.
struct FailureCase {
  const char* name;
  std::string program;
  bool realFile;
  std::string detail;
};

class ZmodemFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ZmodemFailureTest, ReportsWhy) {
  testing::TempDir board;
  // Without a real file the path is the directory itself. It opens for reading like a file, so the
  // refusal has to come from the sender's check of what it was given.
  std::string path = GetParam().realFile ? board.write("BLT-1.ANS", "x") : board.path;
  LinePair pair;
  ZmodemOptions options = quickOptions();
  options.program = GetParam().program;
  TransferResult result = sendFile(pair.line, path, options);
  EXPECT_EQ(result.outcome, TransferOutcome::Failed);
  EXPECT_NE(result.detail.find(GetParam().detail), std::string::npos) << result.detail;
  // A failed sender must leave the line usable for the rest of the visit.
  EXPECT_FALSE(pair.line.hungUp());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZmodemFailureTest,
    ::testing::Values(FailureCase{"SenderError", "/bin/false", true, "exit status 1"},
                      FailureCase{"NoSender", "/nonexistent/sz", true, "/nonexistent/sz"},
                      FailureCase{"NotAFile", "", false, "not a regular file"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvex
