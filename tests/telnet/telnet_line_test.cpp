/*
 * Runs a telnet line against a scripted client over a real loopback connection, so that waits,
 * hangups and full buffers behave as on a live socket. The opening needs both ends at work at
 * once, so the client answers in a second thread while negotiate blocks in the test's own. Several
 * cases then send a marker such as "k" behind the bytes under test and read until it arrives: the
 * stream keeps its order, so by then the line has handled everything before it.
 */
#include "telnet/telnet_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <string>
#include <thread>

#include "support/telnet_client.h"

namespace quorvex {
namespace {

using testing::LoopbackPair;
using testing::TelnetClient;
using testing::TelnetClientScript;
using namespace testing::telnet;
using namespace std::chrono_literals;

const std::set<unsigned char> kEveryOption = {kBinary, kEcho, kSga, kTtype, kNaws};

TelnetClientScript refusing(std::set<unsigned char> options) {
  TelnetClientScript script;
  script.refuse = options;
  return script;
}

// Leaves the offers unanswered, though a test can still make this client send keys or raw bytes.
TelnetClientScript silent() {
  TelnetClientScript script;
  script.silent = true;
  return script;
}

/// Reads until want has arrived (or the line says otherwise); gives all that came.
std::string readUntil(TelnetLine& line, const std::string& want) {
  std::string got;
  // One deadline covers the whole loop, so bytes trickling in cannot stretch the wait beyond 10
  // seconds.
  Deadline until = Clock::now() + 10s;
  while (got.find(want) == std::string::npos && Clock::now() < until) {
    // The text may arrive in pieces, so each read adds to got and the search runs over all of it.
    // A timeout or hangup ends the loop, and the caller's comparison then shows what was missing.
    if (line.read(got, until) != ReadStatus::Data) break;
  }
  return got;
}

/// Negotiates while the client answers in a thread of its own; the client then waits
/// for "ready", which the board sends once negotiation is over.
bool negotiateWith(TelnetLine& line, TelnetClient& client) {
  std::thread answering([&] { client.waitFor("ready"); });
  bool done = line.negotiate(10s);
  // Sent whatever negotiate returned, because the client's thread is waiting for this word and the
  // join below waits for that thread.
  line.write("ready");
  // From here on the helper thread no longer uses the client, so the test may drive it directly.
  answering.join();
  return done;
}

/// A board's telnet line and a client agreeing to everything at the other end of a loopback
/// connection, the opening negotiated.
struct NegotiatedCall {
  LoopbackPair pair;
  TelnetLine line{pair.board};
  TelnetClient client{pair.take()};
  // Members are initialised in the order they are declared, so this has to stay last: it needs the
  // pair, the line and the client already built. A constructor cannot return failure, hence the
  // flag that each test asserts first.
  bool negotiated = negotiateWith(line, client);
};

TEST(TelnetLine, AgreeingClientGivesWindowAndTerminalTypeBeforeTheModuleStarts) {
  LoopbackPair pair;
  TelnetLine line(pair.board);
  TelnetClientScript script;
  script.columns = 100;
  script.rows = 40;
  script.terminalType = "xterm-256color";
  TelnetClient client(pair.take(), script);
  int noDelay = 0;
  socklen_t size = sizeof noDelay;
  // Switched off after the line was built, so a non-zero value read back below can only have been
  // set during the opening.
  setsockopt(pair.board, IPPROTO_TCP, TCP_NODELAY, &noDelay, size);
  auto started = Clock::now();
  ASSERT_TRUE(negotiateWith(line, client));
  getsockopt(pair.board, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size);
  EXPECT_NE(noDelay, 0) << "echoes must not wait for the caller's delayed ACK";
  EXPECT_LT(Clock::now() - started, 5s) << "ended on the answers, not on the wait";
  EXPECT_EQ(line.windowSize().columns, 100);
  EXPECT_EQ(line.windowSize().rows, 40);
  EXPECT_EQ(line.terminalType(), "xterm-256color");
  EXPECT_TRUE(line.hostEchoes());
  EXPECT_EQ(line.sequenceTail(), 500ms);
  for (auto [verb, option] : kBoardOffers) {
    EXPECT_TRUE(client.heard(verb, option)) << int(verb) << " " << int(option);
  }
  // Binary both ways: 255 still doubled, CR as it is.
  ASSERT_TRUE(line.write("a\r\xff"));
  ASSERT_TRUE(client.waitFor("a\r\xff"));
  // wire keeps the bytes as they crossed the connection, which is where the doubled 255 and the
  // bare CR without a NUL can be seen.
  EXPECT_NE(client.wire.find("a\r\xff\xff"), std::string::npos);
  ASSERT_TRUE(client.sendKeys("\xff\r\n"));
  EXPECT_EQ(readUntil(line, "\n"), "\xff\r\n");
}

TEST(TelnetLine, ClientRefusingEveryOptionStillHasAWorkingLine) {
  LoopbackPair pair;
  TelnetLine line(pair.board);
  TelnetClient client(pair.take(), refusing(kEveryOption));
  auto started = Clock::now();
  ASSERT_TRUE(negotiateWith(line, client));
  EXPECT_LT(Clock::now() - started, 5s) << "refusals are answers too";
  EXPECT_FALSE(line.hostEchoes()) << "the client echoes for itself";
  EXPECT_EQ(line.windowSize().columns, 80);
  EXPECT_EQ(line.windowSize().rows, 24);
  EXPECT_EQ(line.terminalType(), "");
  ASSERT_TRUE(line.write("a\rb\xff\r\n"));
  ASSERT_TRUE(client.waitFor("\n"));
  // The explicit length 8 keeps the NUL in the middle of the expected bytes; without it the search
  // text would end after "a" and CR.
  EXPECT_NE(client.wire.find(std::string("a\r\0b\xff\xff\r\n", 8)), std::string::npos)
      << "without binary a bare CR is CR NUL";
  // The other direction: CR NUL from a client without binary reaches the reader as a plain CR.
  ASSERT_TRUE(client.sendRaw(std::string("hi\r\0", 4)));
  EXPECT_EQ(readUntil(line, "\r"), "hi\r");
}

TEST(TelnetLine, SilentClientIsWaitedForOnlyBrieflyAndKeepsWhatItTyped) {
  LoopbackPair pair;
  TelnetLine line(pair.board);
  TelnetClient client(pair.take(), silent());
  ASSERT_TRUE(client.sendKeys("early"));
  // Running out of time is no failure here: negotiate still returns true, the defaults hold, and
  // the keys that came in meanwhile are kept for the first read.
  EXPECT_TRUE(line.negotiate(100ms));
  EXPECT_FALSE(line.hostEchoes());
  EXPECT_EQ(line.windowSize().columns, 80);
  EXPECT_EQ(readUntil(line, "early"), "early");
}

TEST(TelnetLine, WindowSizeFollowsTheClientDuringTheVisit) {
  NegotiatedCall call;
  ASSERT_TRUE(call.negotiated);
  // The key follows the window report on the same stream, so once "k" has been read the new size
  // must be in force. The report itself adds nothing to the data.
  ASSERT_TRUE(call.client.sendWindowSize(120, 40) && call.client.sendKeys("k"));
  EXPECT_EQ(readUntil(call.line, "k"), "k");
  EXPECT_EQ(call.line.windowSize().columns, 120);
  EXPECT_EQ(call.line.windowSize().rows, 40);
  // A useless size during the visit leads back to 80x24, not to the 120x40 that was valid before.
  ASSERT_TRUE(call.client.sendWindowSize(1, 1) && call.client.sendKeys("j"));
  EXPECT_EQ(readUntil(call.line, "j"), "j");
  EXPECT_EQ(call.line.windowSize().columns, 80);
  EXPECT_EQ(call.line.windowSize().rows, 24);
}

TEST(TelnetLine, EndlessSubnegotiationNeverReachesTheCaller) {
  NegotiatedCall call;
  ASSERT_TRUE(call.negotiated);
  // A megabyte can overfill the socket buffers, and sendRaw would then block until the line reads,
  // so the sending needs a thread of its own.
  std::thread flooding([&] {
    call.client.sendRaw(std::string{char(kIac), char(kSb), char(kTtype), 0} +
                        std::string(1 << 20, 'A'));
    call.client.sendRaw(std::string{char(kIac), char(kSe)} + "ok");
  });
  // The comparison is exact: a single "A" from the flood in front of "ok" would fail it.
  EXPECT_EQ(readUntil(call.line, "ok"), "ok");
  flooding.join();
  EXPECT_FALSE(call.line.hungUp());
}

TEST(TelnetLine, CallerHangingUpIsClosedAndWritesFail) {
  NegotiatedCall call;
  ASSERT_TRUE(call.negotiated);
  call.client.close();
  std::string got;
  // The first read after the hangup reports Closed well before its deadline, and the line
  // remembers it, so the write below fails too.
  EXPECT_EQ(call.line.read(got, Clock::now() + 10s), ReadStatus::Closed);
  EXPECT_TRUE(call.line.hungUp());
  EXPECT_FALSE(call.line.write("gone?"));
}

TEST(TelnetLine, CallerWhoStopsReadingIsAHangupAfterTheStallLimit) {
  LoopbackPair pair;
  int small = 4096;
  // Small buffers at both ends fill quickly. Nobody reads the caller's end, so the 16 MiB, which
  // doubling turns into 32 MiB on the wire, cannot be absorbed by the kernel.
  setsockopt(pair.board, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(pair.caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  // The last argument is the stall limit, set to 200 ms here so that the test need not sit through
  // a longer one.
  TelnetLine line(pair.board, TelnetMode::Negotiate, 200ms);
  EXPECT_FALSE(line.write(std::string(16 << 20, '\xff')));
  EXPECT_TRUE(line.hungUp());
}

TEST(TelnetLine, CompressedStreamFromTheClientEndsTheLine) {
  NegotiatedCall call;
  ASSERT_TRUE(call.negotiated);
  ASSERT_TRUE(
      call.client.sendRaw(std::string{char(kIac), char(kSb), 86, char(kIac), char(kSe)} + "zz"));
  std::string got;
  // The client's socket is still open: it is the codec's fault that makes the line report Closed
  // and count as hung up.
  EXPECT_EQ(call.line.read(got, Clock::now() + 10s), ReadStatus::Closed);
  EXPECT_NE(call.line.fault(), "");
  EXPECT_TRUE(call.line.hungUp());
}

TEST(TelnetLine, InheritedSocketIsFramedWithoutOffersAndKeepsItsFlags) {
  LoopbackPair pair;
  // Taken before the line exists, to be compared at the end. File status flags belong to the open
  // socket and not to one descriptor, so a change such as non-blocking mode would also reach the
  // process this socket was inherited from.
  int flags = fcntl(pair.board, F_GETFL);
  TelnetLine line(pair.board, TelnetMode::Inherited);
  TelnetClient client(pair.take(), silent());
  EXPECT_TRUE(line.negotiate());
  ASSERT_TRUE(line.write("door\xff"));
  ASSERT_TRUE(client.waitFor("door\xff"));
  // Comparing the whole of wire, not searching in it, proves that nothing was sent before or after
  // the text.
  EXPECT_EQ(client.wire, "door\xff\xff") << "no offers of our own on the board's connection";
  ASSERT_TRUE(client.sendRaw(std::string{char(kIac), char(kDo), char(kEcho)} + "k"));
  // The DO ECHO in front of the key is swallowed and not delivered as input.
  EXPECT_EQ(readUntil(line, "k"), "k");
  EXPECT_EQ(fcntl(pair.board, F_GETFL), flags);
}

}  // namespace
}  // namespace quorvex
