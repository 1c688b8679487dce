// The listener's web form with a scripted WebSocket caller: a whole visit with its download,
// nodes and limits shared with telnet callers, a tab closed mid-bulletin, the board going
// down, the bound on connections that are no callers, silent connections giving way to page
// loads, and a balancer's PROXY header.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "caller/line_caller.h"
#include "listener/node_table.h"
#include "listener_fixture.h"
#include "support/caller_script.h"
#include "support/web_client.h"
#include "web/web_assets.h"

namespace quorvex {
namespace {

using namespace testing;

constexpr char kMenuPrompt[] = "Bulletin number, ";
const std::vector<std::string> kWeb = {"--listen-web", "127.0.0.1:0"};

std::vector<std::string> withWeb(std::vector<std::string> options) {
  options.insert(options.begin(), kWeb.begin(), kWeb.end());
  return options;
}

/// A browser caller of the listener's page, its terminal's output kept as it arrives.
struct WebCall {
  /// Calls the listener's page; preamble goes first, as a balancer's header would.
  explicit WebCall(const RunningListener& listener, const std::string& preamble = {}) {
    socket.preamble = preamble;
    opened = socket.open(listener.webPort, listener.webHost(), "http://" + listener.webHost());
  }
  /// Reads terminal output until it holds wanted (within the bound); false if it never does.
  bool waitFor(const std::string& wanted) {
    while (screen.find(wanted, matched) == std::string::npos) {
      std::optional<std::string> message = socket.receive();
      if (!message) return false;
      if (message->empty()) continue;
      if ((*message)[0] == 0) screen += message->substr(1);
      if ((*message)[0] == 1) downloads.push_back(message->substr(1));
    }
    matched = screen.find(wanted, matched) + wanted.size();
    return true;
  }
  bool sendKeys(const std::string& bytes) { return socket.send(bytes); }
  /// True when the board closes the call within the bound.
  bool waitForClose() {
    while (socket.receive()) {
    }
    return socket.closed();
  }

  TestWebSocket socket;
  bool opened = false;
  std::string screen;
  std::size_t matched = 0;
  std::vector<std::string> downloads;  // each: name length, name, bytes
};

bool answerColour(WebCall& call) {
  return call.waitFor("\x1b[6n") && call.sendKeys("\x1b[25;80R");
}

TEST(WebListener, AWholeVisitSendsTheBulletinAsADownload) {
  RunningListener listener(kWeb);
  ASSERT_GT(listener.webPort, 0) << listener.log();
  WebCall call(listener);
  ASSERT_TRUE(call.opened);
  ASSERT_TRUE(answerColour(call));
  ASSERT_TRUE(call.waitFor(kMenuPrompt)) << call.screen;
  // UTF-8 through the code page 437 table, colour as the terminal answered.
  for (const char* drawing : {"╔══════", "░▒▓", "╚═══", "\x1b[1;"}) {
    EXPECT_NE(call.screen.find(drawing), std::string::npos) << drawing;
  }
  call.sendKeys("d\r");
  ASSERT_TRUE(call.waitFor("download: "));
  call.sendKeys("7\r");
  ASSERT_TRUE(call.waitFor("Download which one?"));
  call.sendKeys("a");
  ASSERT_TRUE(call.waitFor("Sent BLT-7.ANS")) << call.screen;
  ASSERT_EQ(call.downloads.size(), 1u);
  const std::string expected =
      readWholeFile(std::string(QUORVEX_SOURCE_DIR) + "/samples/display/BLT-7.ANS");
  EXPECT_EQ(call.downloads[0], std::string("\x09"
                                           "BLT-7.ANS") +
                                   expected);
  ASSERT_TRUE(call.waitFor("[Press Enter]"));
  call.sendKeys("\r");
  ASSERT_TRUE(call.waitFor(kMenuPrompt)) << call.screen.substr(call.matched);
  call.sendKeys("q\r");
  ASSERT_TRUE(call.waitFor("Quorvex v.1.16")) << call.screen;
  EXPECT_TRUE(call.waitForClose());
  ASSERT_TRUE(listener.nodeCount(0));
  EXPECT_TRUE(eventually([&] {
    std::string log = listener.log();
    return log.find("connect 127.0.0.1 node 1\n") != std::string::npos &&
           log.find("disconnect 127.0.0.1 node 1 ") != std::string::npos &&
           log.find("s quit\n") != std::string::npos;
  })) << listener.log();
  // Logged as every download is, whichever way it went.
  EXPECT_NE(listener.log().find("node 1 127.0.0.1 download handle "), std::string::npos)
      << listener.log();
  EXPECT_NE(
      listener.log().find("BLT-7.ANS\" bytes " + std::to_string(expected.size()) + " result sent"),
      std::string::npos)
      << listener.log();
  EXPECT_EQ(listener.trace(1).back(), "return");
}

TEST(WebListener, TelnetAndWebCallersShareTheNodes) {
  RunningListener listener(withWeb({"--listen", "127.0.0.1:0", "--max-nodes", "1"}));
  auto telnet = listener.call();
  ASSERT_TRUE(telnet->waitFor("\x1b[6n"));
  // The board is full with the telnet caller: the browser's terminal says so.
  WebCall busy(listener);
  ASSERT_TRUE(busy.opened);
  EXPECT_TRUE(busy.waitFor(kAllLinesBusy)) << busy.screen;
  EXPECT_TRUE(busy.waitForClose());
  EXPECT_TRUE(eventually([&] {
    return listener.log().find("disconnect 127.0.0.1 node 0 0s busy") != std::string::npos;
  })) << listener.log();

  // The telnet caller's node, freed, goes to the next browser caller: numbered 1 again.
  telnet->close();
  ASSERT_TRUE(listener.nodeCount(0));
  WebCall next(listener);
  ASSERT_TRUE(answerColour(next));
  ASSERT_TRUE(next.waitFor(kMenuPrompt));
  // And now a telnet caller is the one turned away.
  auto late = listener.call();
  EXPECT_TRUE(late->waitFor(kAllLinesBusy));
  std::vector<std::string> log = splitLines(listener.log());
  EXPECT_EQ(std::count_if(
                log.begin(), log.end(),
                [](const std::string& line) { return line.ends_with("connect 127.0.0.1 node 1"); }),
            2)
      << listener.log();
}

TEST(WebListener, OneAddressHoldsItsShareOverBothForms) {
  RunningListener listener(withWeb({"--listen", "127.0.0.1:0", "--max-per-address", "1"}));
  WebCall first(listener);
  ASSERT_TRUE(answerColour(first));
  WebCall second(listener);
  EXPECT_TRUE(second.waitFor(kAddressBusy)) << second.screen;
  auto telnet = listener.call();
  EXPECT_TRUE(telnet->waitFor(kAddressBusy));
}

TEST(WebListener, ATabClosedMidBulletinEndsTheNode) {
  RunningListener listener(kWeb);
  WebCall call(listener);
  ASSERT_TRUE(answerColour(call));
  ASSERT_TRUE(call.waitFor(kMenuPrompt));
  call.sendKeys("n\r");
  ASSERT_TRUE(call.waitFor("uit: ")) << call.screen;
  ASSERT_TRUE(listener.nodeCount(1));
  call.socket.drop();
  ASSERT_TRUE(listener.nodeCount(0)) << "the node lives on after its caller's tab closed";
  EXPECT_TRUE(eventually([&] { return listener.log().find("s hangup\n") != std::string::npos; }))
      << listener.log();
}

TEST(WebListener, TheBoardGoingDownTellsTheBrowserCaller) {
  RunningListener listener(kWeb);
  WebCall call(listener);
  ASSERT_TRUE(answerColour(call));
  ASSERT_TRUE(call.waitFor(kMenuPrompt));
  ASSERT_TRUE(listener.nodeCount(1));
  EXPECT_EQ(listener.stop(SIGTERM), 0);
  EXPECT_TRUE(call.waitFor(kGoingDown)) << call.screen;
  EXPECT_TRUE(call.waitForClose());
  for (pid_t node : listener.nodes) {
    EXPECT_TRUE(eventually([&] { return kill(node, 0) != 0; })) << "node " << node << " lives on";
  }
  EXPECT_NE(listener.log().find("s shutdown\n"), std::string::npos) << listener.log();
}

TEST(WebListener, TheBoardGoingDownMidDownloadCancelsItAndRecordsTheVisit) {
  TempDir board;
  board.write("BLTMENU.ANS", "the menu\r\n");
  board.write("BLT-9.ANS", std::string(32 << 20, 'x'));
  RunningListener listener(withWeb({"--ansi", "--display-dir", board.path}));
  TestWebSocket socket;
  socket.receiveBuffer = 4096;  // a thin link: the download takes its time
  ASSERT_TRUE(socket.open(listener.webPort, listener.webHost(), "http://" + listener.webHost()));
  socket.receiveTerminalUntil("uit: ");
  socket.send("d\r");
  socket.receiveTerminalUntil("download:");
  socket.send("9\r");
  // Well into the download, far from its end.
  ASSERT_GE(socket.readSlowly(65536, 4096, std::chrono::milliseconds(1)), 65536u);
  EXPECT_EQ(listener.stop(SIGTERM), 0);
  std::string log = listener.log();
  EXPECT_NE(log.find("result cancelled (the board is going down)"), std::string::npos) << log;
  EXPECT_NE(log.find("s shutdown\n"), std::string::npos) << log;
}

/// Sends request on a fresh connection to port without waiting for the answer.
int sendRequest(int port, const std::string& request) {
  int fd = connectLoopback(port);
  if (fd >= 0) ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  return fd;
}

/// What the server answers on fd until it closes, within the bound; meanwhile runs between
/// looks.
std::string answerOn(int fd, const std::function<void()>& meanwhile = {}) {
  std::string answer;
  eventually([&] {
    if (meanwhile) meanwhile();
    char chunk[4096];
    ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0) answer.append(chunk, static_cast<size_t>(got));
    return got == 0;
  });
  ::close(fd);
  return answer;
}

/// Browsers on kept-alive connections, one per address, that ask for a file again every
/// 0.7 s (well within the 2 s a kept-alive connection may be quiet): each has sent its
/// request head, and holds its process up to its tenth request, 7 s on.
struct KeptAsking {
  KeptAsking(int port, int count, const std::function<std::string(int)>& address) {
    for (int i = 0; i < count; ++i) fds.push_back(connectLoopback(port, address(i).c_str()));
    ask();
  }
  ~KeptAsking() { close(); }
  /// Asks again on each once 0.7 s have passed since the last time; reads what came.
  void ask() {
    char chunk[4096];
    for (int fd : fds) {
      while (::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
      }
    }
    if (std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(700)) return;
    const std::string request = "GET /icon.svg HTTP/1.1\r\nHost: x\r\n\r\n";
    for (int fd : fds) ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    asked = std::chrono::steady_clock::now();
  }
  void close() {
    for (int fd : fds) ::close(fd);
    fds.clear();
  }
  std::vector<int> fds;
  std::chrono::steady_clock::time_point asked{};
};

/// Connections that never send a byte, each opened again from its address as soon as the
/// board closes it, kept by a thread of their own until the end.
class ReopenedSilent {
 public:
  ReopenedSilent(int port, const std::vector<std::string>& addresses, int each) : port_(port) {
    for (const std::string& address : addresses) {
      for (int i = 0; i < each; ++i)
        held_.push_back({connectLoopback(port, address.c_str()), address});
    }
    keeper_ = std::thread([this] { keep(); });
  }
  ~ReopenedSilent() {
    stop_ = true;
    keeper_.join();
    for (const auto& [fd, address] : held_) ::close(fd);
  }
  /// How many were closed by the board and opened again.
  int reopened() const { return reopened_; }

 private:
  void keep() {
    while (!stop_) {
      std::vector<pollfd> watched;
      for (const auto& [fd, address] : held_) watched.push_back({fd, POLLIN, 0});
      if (::poll(watched.data(), watched.size(), 20) <= 0) continue;
      for (size_t i = 0; i < held_.size(); ++i) {
        if (watched[i].revents == 0) continue;
        char chunk[4096];
        if (::recv(held_[i].first, chunk, sizeof chunk, MSG_DONTWAIT) > 0) continue;
        ::close(held_[i].first);
        held_[i].first = connectLoopback(port_, held_[i].second.c_str());
        ++reopened_;
      }
    }
  }

  int port_;
  std::vector<std::pair<int, std::string>> held_;
  std::atomic<bool> stop_ = false;
  std::atomic<int> reopened_ = 0;
  std::thread keeper_;
};

/// The loopback address of the i-th of several browsers.
std::string quietAddress(int i) {
  return "127.0.3." + std::to_string(10 + i);
}

// One address holding browser connections in any of three ways keeps to its share of the
// processes that serve the page: another address's page load is served at once, not after
// the wait for a turn (which ends in a 503).
TEST(WebListener, OneAddressHoldingConnectionsLeavesOthersPageLoadsServed) {
  const char* holder = "127.0.4.2";
  auto keepAlive = [&](int port) {
    std::vector<int> held;
    const std::string request = "GET /icon.svg HTTP/1.1\r\nHost: x\r\n\r\n";
    for (int i = 0; i < 16; ++i) {
      held.push_back(connectLoopback(port, holder));
      ::send(held.back(), request.data(), request.size(), MSG_NOSIGNAL);
    }
    return held;
  };
  auto pipelinedNeverRead = [&](int port) {
    // The largest of the page's files (the terminal library, when the page is built), so
    // that the answers fill the socket buffers.
    const WebAsset* largest = &webAssets().front();
    for (const WebAsset& asset : webAssets()) {
      if (asset.bytes.size() > largest->bytes.size()) largest = &asset;
    }
    std::string requests;
    for (int i = 0; i < 100; ++i) {
      requests += "GET " + std::string(largest->path) + " HTTP/1.1\r\nHost: x\r\n\r\n";
    }
    std::vector<int> held;
    for (int i = 0; i < 16; ++i) {
      held.push_back(connectLoopback(port, holder, 4096));
      ::send(held.back(), requests.data(), requests.size(), MSG_NOSIGNAL);
    }
    return held;
  };
  auto oneByteEach = [&](int port) {
    std::vector<int> held;
    for (int i = 0; i < 100; ++i) {
      held.push_back(connectLoopback(port, holder));
      ::send(held.back(), "G", 1, MSG_NOSIGNAL);
    }
    return held;
  };
  const std::pair<const char*, std::function<std::vector<int>(int)>> ways[] = {
      {"kept alive between requests", keepAlive},
      {"answers pipelined and never read", pipelinedNeverRead},
      {"a head a byte at a time", oneByteEach},
  };
  for (const auto& [way, hold] : ways) {
    RunningListener listener(kWeb);
    // Connected before the other address: the listener takes them first.
    std::vector<int> held = hold(listener.webPort);
    std::string page = answerOn(
        sendRequest(listener.webPort, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_TRUE(page.starts_with("HTTP/1.1 200 ")) << way << "\n" << page.substr(0, 200);
    EXPECT_LE(childrenOf(listener.pid).size(), 5u) << way;
    for (int fd : held) ::close(fd);
  }
}

TEST(WebListener, ConnectionsThatAreNoCallersAreBoundedAndTheRestWaitTheirTurn) {
  RunningListener listener(kWeb);
  const std::string page = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  // Sixteen browsers (of sixteen addresses) that keep asking on kept-alive connections each
  // hold a process.
  KeptAsking asking(listener.webPort, 16, quietAddress);
  ASSERT_TRUE(listener.nodeCount(16));
  // The next waits its turn, and past the wait is answered by the listener itself.
  EXPECT_TRUE(answerOn(sendRequest(listener.webPort, page), [&] {
                asking.ask();
              }).starts_with("HTTP/1.1 503 "));
  EXPECT_EQ(childrenOf(listener.pid).size(), 16u);
  // One waiting is served as soon as they go.
  int waiting = sendRequest(listener.webPort, page);
  asking.close();
  EXPECT_TRUE(answerOn(waiting).starts_with("HTTP/1.1 200 "));
  ASSERT_TRUE(listener.nodeCount(0));
  std::vector<int> quiet(16);
  // A caller on a node no longer counts among them.
  WebCall call(listener);
  ASSERT_TRUE(answerColour(call));
  for (int i = 0; i < 16; ++i)
    quiet[i] = connectLoopback(listener.webPort, quietAddress(i).c_str());
  ASSERT_TRUE(listener.nodeCount(17));
  for (int fd : quiet) ::close(fd);
}

// Connections that never send a request head hold their processes only until another
// connection needs one: four addresses keeping every process with silent connections, each
// opened again as soon as it is closed, leave a fifth address's page loads served at once.
TEST(WebListener, SilentConnectionsGiveWayToPageLoads) {
  RunningListener listener(kWeb);
  ReopenedSilent silent(listener.webPort, {"127.0.7.1", "127.0.7.2", "127.0.7.3", "127.0.7.4"}, 4);
  ASSERT_TRUE(listener.nodeCount(16));
  const std::string page = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  for (int load = 0; load < 6; ++load) {
    auto start = std::chrono::steady_clock::now();
    std::string answer = answerOn(sendRequest(listener.webPort, page));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << load << "\n" << answer.substr(0, 200);
    // Well within the wait for a turn, which ends in a 503; the bench measures the time.
    EXPECT_LT(took, std::chrono::seconds(4)) << load;
  }
  EXPECT_GT(silent.reopened(), 0) << "no silent connection gave way";
  // A process ended to make room may not be reaped yet the moment its successor starts.
  EXPECT_TRUE(eventually([&] { return childrenOf(listener.pid).size() <= 16u; }));
}

TEST(WebListener, ABrowserCallerLogsInAsOverTelnetWithTheSameAccounts) {
  TempDir board, store;
  time_t old = localTime(2020, 1, 1, 12, 0);
  board.write("BLTMENU.ASC", "the menu\r\n", old);
  board.write("BLT-1.ASC", "one\r\n", old);
  RunningListener listener(withWeb({"--listen", "127.0.0.1:0", "--mono", "--display-dir",
                                    board.path, "--users", store.slash() + "users.db"}));
  // Registered from the browser, in its terminal.
  WebCall web(listener);
  ASSERT_TRUE(play(web, registrationTurns("Pilot")));
  ASSERT_TRUE(web.waitFor("Bulletins updated: 1")) << web.screen;
  EXPECT_EQ(web.screen.find("tidewater"), std::string::npos) << "the password was echoed";
  web.sendKeys("q\r");
  ASSERT_TRUE(web.waitForClose());
  ASSERT_TRUE(listener.nodeCount(0));

  // The same account over telnet, which remembers the browser visit.
  auto telnet = listener.call();
  ASSERT_TRUE(telnet->waitFor("Handle"));
  telnet->sendKeys("pilot\r");
  ASSERT_TRUE(telnet->waitFor("Password"));
  telnet->sendKeys("tidewater\r");
  ASSERT_TRUE(telnet->waitFor("Press Enter"));
  telnet->sendKeys("\r");
  EXPECT_TRUE(telnet->waitFor("Bulletins updated: None.")) << telnet->data;
}

TEST(WebListener, BehindABalancerThePROXYHeaderNamesTheCaller) {
  RunningListener listener(withWeb({"--proxy-protocol"}));
  WebCall call(listener, "PROXY TCP4 127.0.113.7 127.0.0.1 40000 8080\r\n");
  ASSERT_TRUE(call.opened);
  ASSERT_TRUE(answerColour(call));
  EXPECT_TRUE(eventually([&] {
    return listener.log().find("connect 127.0.113.7 node 1") != std::string::npos;
  })) << listener.log();
  // Without the header the balancer's connection is no caller.
  std::string answer = httpExchange(listener.webPort, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_FALSE(answer.starts_with("HTTP/1.1 200 ")) << answer;
}

}  // namespace
}  // namespace quorvex
