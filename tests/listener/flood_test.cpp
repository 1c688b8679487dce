// A caller who floods the line with keys, over telnet and over the WebSocket: the node keeps
// only a few KiB of what was typed ahead, is idle again as soon as the flood stops, ends as
// soon as the caller hangs up, and still minds the board going down and the idle limit.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "caller/line_caller.h"
#include "listener_fixture.h"
#include "support/web_client.h"

namespace quorvex {
namespace {

using namespace testing;
using std::chrono::milliseconds;

constexpr milliseconds kFlood{1500};
/// More than a node could grow by keeping a few KiB, far less than keeping a flood's worth.
constexpr long kGrowthBound = 32L << 20;
/// How long a node may take to end after its caller: far less than it would take to chew
/// through a flood's worth of keys, and room for a machine busy with other builds.
constexpr std::chrono::seconds kEndBound{10};

/// What /proc says of a process; zeros once it is gone.
struct ProcessUse {
  long peakBytes = 0;  // the most resident memory it has had
  long cpuTicks = 0;   // user and system time, in clock ticks
};

ProcessUse useOf(pid_t pid) {
  ProcessUse use;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) use.peakBytes = std::atol(line.c_str() + 6) * 1024;
  }
  // One line; read through getline, as a read of a process that has just gone fails (ESRCH)
  // and an istream turns that into an empty text where a bare stream buffer would throw.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  size_t fields = text.rfind(')');  // the name may hold spaces
  if (fields == std::string::npos) return use;
  std::istringstream rest(text.substr(fields + 2));
  std::string skipped;
  for (int field = 3; field < 14; ++field) rest >> skipped;
  long user = 0, system = 0;
  rest >> user >> system;
  use.cpuTicks = user + system;
  return use;
}

/// True once the node has used (almost) no CPU over a quarter of a second: the flood's
/// keys are dealt with, nothing is left to chew on.
bool idleWithin(pid_t node, std::chrono::seconds bound) {
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  return eventually(
      [&] {
        long before = useOf(node).cpuTicks;
        std::this_thread::sleep_for(milliseconds(250));
        return useOf(node).cpuTicks - before <= ticksPerSecond / 20;
      },
      bound);
}

/// Sends blocks of 'a' as fast as the board takes them for duration, reading what the
/// board shows meanwhile so that its writes never stall; the node's peak memory meanwhile
/// (the node may end before the flood does).
long floodTelnet(TelnetClient& caller, pid_t node, milliseconds duration) {
  const std::string block(65536, 'a');
  long peak = 0;
  auto now = std::chrono::steady_clock::now();
  auto until = now + duration;
  auto nextLook = now;
  while ((now = std::chrono::steady_clock::now()) < until && !caller.closed) {
    if (now >= nextLook) {
      peak = std::max(peak, useOf(node).peakBytes);
      nextLook = now + milliseconds(20);
    }
    pollfd ready{caller.fd, POLLIN | POLLOUT, 0};
    if (poll(&ready, 1, 10) <= 0) continue;
    if (ready.revents & POLLIN) caller.pump(milliseconds(0));
    if (ready.revents & POLLOUT) {
      send(caller.fd, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
  }
  return std::max(peak, useOf(node).peakBytes);
}

/// Under AddressSanitizer freed memory is held back (up to 256 MiB) to catch its use after
/// free, so the nodes' peak memory would count every dropped read: they are started with a
/// small hold instead. Elsewhere the variable means nothing.
struct Flood : ::testing::Test {
  Flood() {
    const char* given = getenv("ASAN_OPTIONS");
    if (given != nullptr) saved = given;
    std::string options = saved ? *saved + ":" : std::string();
    setenv("ASAN_OPTIONS", (options + "quarantine_size_mb=1").c_str(), 1);
  }
  ~Flood() override {
    if (saved) {
      setenv("ASAN_OPTIONS", saved->c_str(), 1);
    } else {
      unsetenv("ASAN_OPTIONS");
    }
  }
  std::optional<std::string> saved;
};

/// The one node the listener has now.
pid_t onlyNode(RunningListener& listener) {
  EXPECT_TRUE(listener.nodeCount(1));
  return listener.nodes.empty() ? -1 : listener.nodes.back();
}

TEST_F(Flood, ATelnetFloodCostsTheNodeLittleAndEndsWithTheCaller) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool silent;       // a raw TCP client, which leaves negotiation waiting for answers
    std::string keys;  // typed at the menu before the flood; none: flood from the start
  } cases[] = {
      {"during the colour question", {}, false, ""},
      {"during negotiation", {"--ansi"}, true, ""},
      {"at the menu", {"--ansi"}, false, "\r"},
      {"during the closing title", {"--ansi"}, false, "q\r"},
  };
  for (const Case& c : cases) {
    RunningListener listener(c.options);
    TelnetClientScript script;
    script.silent = c.silent;
    auto caller = listener.call(script);
    if (!c.keys.empty()) {
      ASSERT_TRUE(caller->waitFor("uit: ")) << c.name;
      caller->sendKeys(c.keys);
    }
    // A node is a fresh image that loads itself before it speaks (under the sanitizers, tens
    // of megabytes): its memory is counted from its first word to the caller.
    ASSERT_TRUE(eventually([&] {
      caller->pump(milliseconds(50));
      return !caller->wire.empty();
    })) << c.name;
    pid_t node = onlyNode(listener);
    long before = useOf(node).peakBytes;
    long peak = floodTelnet(*caller, node, kFlood);
    EXPECT_LT(peak - before, kGrowthBound) << c.name;
    EXPECT_TRUE(idleWithin(node, std::chrono::seconds(3))) << c.name << ": still busy";
    caller->close();
    EXPECT_TRUE(listener.nodeCount(0, kEndBound)) << c.name << ": the node outlived its caller";
  }
}

// Flooding from the start, so that the keys pile up during the colour question.
TEST_F(Flood, AFloodingCallerIsStillToldTheBoardIsGoingDown) {
  RunningListener listener;
  auto caller = listener.call();
  pid_t node = onlyNode(listener);
  floodTelnet(*caller, node, kFlood);
  kill(listener.pid, SIGTERM);
  // Still flooding while the board goes down: the notice comes between keys.
  floodTelnet(*caller, node, milliseconds(500));
  EXPECT_TRUE(caller->waitFor(kGoingDown));
  EXPECT_TRUE(caller->waitForClose());
  EXPECT_TRUE(eventually([&] { return listener.log().find("s shutdown") != std::string::npos; }))
      << listener.log();
}

TEST_F(Flood, AFloodingCallerWhoFallsSilentIdlesOut) {
  RunningListener listener({"--idle", "1"});
  auto caller = listener.call();
  floodTelnet(*caller, onlyNode(listener), kFlood);
  EXPECT_TRUE(caller->waitFor(kIdleDisconnect));
  EXPECT_TRUE(caller->waitForClose());
}

TEST_F(Flood, AWebSocketFloodCostsTheNodeLittleAndEndsWithTheCaller) {
  RunningListener listener({"--listen-web", "127.0.0.1:0"});
  ASSERT_GT(listener.webPort, 0) << listener.log();
  TestWebSocket socket;
  ASSERT_TRUE(socket.open(listener.webPort, listener.webHost(), "http://" + listener.webHost()));
  ASSERT_TRUE(socket.receive());  // the colour question
  pid_t node = onlyNode(listener);
  long before = useOf(node).peakBytes;
  const std::string message(65536, 'a');
  auto until = std::chrono::steady_clock::now() + kFlood;
  while (std::chrono::steady_clock::now() < until) ASSERT_TRUE(socket.send(message));
  EXPECT_LT(useOf(node).peakBytes - before, kGrowthBound);
  EXPECT_TRUE(idleWithin(node, std::chrono::seconds(3))) << "still busy";
  socket.drop();
  EXPECT_TRUE(listener.nodeCount(0, kEndBound)) << "the node outlived its caller";
}

}  // namespace
}  // namespace quorvex
