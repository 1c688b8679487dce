// The listener behind a TCP balancer: PROXY headers, the agent check, metrics and the
// machine's name in the log.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "listener_fixture.h"

namespace quorvex {
namespace {

using namespace testing;

/// Everything a plain TCP server sends until it closes.
std::string readAll(int port, const std::string& request = "") {
  int fd = connectLoopback(port);
  // A failed connection gives an empty string, the same as a server that closes without a word, so
  // callers compare against the text they expect.
  if (fd < 0) return "";
  // MSG_NOSIGNAL makes a send to a server that has already closed fail with an error instead of
  // ending the test program with SIGPIPE.
  if (!request.empty()) send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  TelnetClientScript silent;
  silent.silent = true;
  TelnetClient client(fd, silent);
  client.waitForClose();
  return client.data;
}

TEST(Balancer, AProxyHeaderNamesTheCallerForTheLog) {
  RunningListener listener({"--proxy-protocol", "--machine", "a", "--mono"});
  ASSERT_GT(listener.port, 0);
  // The v2 header is binary and holds NUL bytes, so those pieces are built with explicit lengths.
  // Its length field 0x0024 is 36: two 16-byte IPv6 addresses and two 2-byte ports, 0x0fa0 being
  // 4000 and 0x0017 being 23.
  struct Case {
    const char* name;
    std::string header;
    std::string address;
  } cases[] = {
      {"v1", "PROXY TCP4 127.0.2.7 127.0.0.1 4000 23\r\n", "127.0.2.7"},
      {"v1 IPv4-mapped", "PROXY TCP6 ::ffff:127.0.2.8 ::1 4000 23\r\n", "127.0.2.8"},
      {"v2 IPv6",
       std::string("\r\n\r\n\0\r\nQUIT\n", 12) + "\x21\x21" + std::string("\0\x24", 2) +
           "\x20\x01\x0d\xb8" + std::string(11, '\0') + "\x09" + std::string(15, '\0') + "\x01" +
           std::string("\x0f\xa0\x00\x17", 4),
       "2001:db8::9"},
  };
  // All cases share one listener and expect node 1, so each call has to end before the next
  // begins.
  for (const Case& c : cases) {
    auto caller = listener.call();
    caller->sendRaw(c.header);
    ASSERT_TRUE(caller->waitFor("uit: ")) << c.name;
    caller->sendKeys("q\r");
    ASSERT_TRUE(caller->waitForClose()) << c.name;
    EXPECT_TRUE(eventually([&] {
      // The leading "a" is the name given with --machine. The address must be the header's, since
      // every connection here really comes from loopback; the mapped form is logged as plain IPv4.
      return listener.log().find("a disconnect " + c.address + " node 1") != std::string::npos;
    })) << c.name
        << "\n"
        << listener.log();
  }
}

TEST(Balancer, AnIpv4MappedCallerSharesTheIpv4AddresssLimit) {
  RunningListener listener({"--proxy-protocol", "--max-per-address", "1", "--mono"});
  auto first = listener.call();
  first->sendRaw("PROXY TCP4 127.0.2.7 127.0.0.1 4000 23\r\n");
  ASSERT_TRUE(first->waitFor("uit: "));
  auto second = listener.call();
  second->sendRaw("PROXY TCP6 ::ffff:127.0.2.7 ::1 4001 23\r\n");
  EXPECT_TRUE(second->waitFor("Too many calls from your address at once.")) << second->data;
}

TEST(Balancer, ConnectionsWithoutAGoodHeaderAreClosedAndLogged) {
  RunningListener listener({"--proxy-protocol"});
  auto garbage = listener.call();
  garbage->sendRaw("GET / HTTP/1.0\r\n\r\n");
  EXPECT_TRUE(garbage->waitForClose());
  // The peer gets no greeting or error text, only the close; the reason goes to the log under node
  // 0 and the socket's own address.
  EXPECT_EQ(garbage->data, "");
  EXPECT_TRUE(eventually(
      [&] { return listener.log().find("node 0 127.0.0.1 refused: ") != std::string::npos; }));
  EXPECT_TRUE(listener.nodeCount(0));
}

TEST(Balancer, OnlyTheNamedBalancersMaySendAHeader) {
  RunningListener listener({"--proxy-protocol", "--proxy-from", "127.0.0.9"});
  auto caller = listener.call();
  caller->sendRaw("PROXY TCP4 127.0.2.7 127.0.0.1 4000 23\r\n");
  EXPECT_TRUE(caller->waitForClose());
  EXPECT_TRUE(eventually([&] {
    return listener.log().find("node 0 127.0.0.1 refused: not a balancer") != std::string::npos;
  }));
}

TEST(Balancer, WithoutTheOptionAHeaderIsJustTyping) {
  RunningListener listener({"--mono"});
  auto caller = listener.call();
  caller->sendRaw("PROXY TCP4 127.0.2.7 127.0.0.1 4000 23\r\n");
  ASSERT_TRUE(caller->waitFor("uit: "));
  EXPECT_TRUE(eventually(
      [&] { return listener.log().find("connect 127.0.0.1 node 1") != std::string::npos; }));
}

TEST(Balancer, TheAgentCheckSaysUpDownAndDrain) {
  RunningListener listener({"--max-nodes", "1", "--health", "127.0.0.1:0", "--mono"});
  int health = 0;
  // Port 0 lets the system pick a free port, so the test polls until the listener has made the
  // chosen one known.
  ASSERT_TRUE(eventually([&] { return (health = listener.portOf("health")) > 0; }));
  EXPECT_EQ(readAll(health), "up\n");
  // With --max-nodes 1 a single caller fills the board, which turns the answer from up to down.
  auto caller = listener.call();
  ASSERT_TRUE(caller->waitFor("uit: "));
  EXPECT_EQ(readAll(health), "down\n");
  caller->close();
  // The hangup is noticed asynchronously; asking before the node is gone could still read "down".
  ASSERT_TRUE(listener.nodeCount(0));
  EXPECT_EQ(readAll(health), "up\n");
}

TEST(Balancer, MetricsCountVisitsByHowTheyEnded) {
  RunningListener listener({"--metrics", "127.0.0.1:0", "--mono"});
  int metrics = 0;
  ASSERT_TRUE(eventually([&] { return (metrics = listener.portOf("metrics")) > 0; }));
  for (int i = 0; i < 2; ++i) {
    auto caller = listener.call();
    ASSERT_TRUE(caller->waitFor("uit: "));
    caller->sendKeys("q\r");
    ASSERT_TRUE(caller->waitForClose());
  }
  auto hangup = listener.call();
  ASSERT_TRUE(hangup->waitFor("uit: "));
  hangup->close();
  ASSERT_TRUE(listener.nodeCount(0));
  std::string page;
  // Only the hangup count is polled for; the checks below then read the same page, the last one
  // fetched.
  EXPECT_TRUE(eventually([&] {
    page = readAll(metrics, "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    return page.find("quorvex_visits_total{end=\"hangup\"} 1\n") != std::string::npos;
  })) << page;
  EXPECT_NE(page.find(" 200 OK\r\n"), std::string::npos);
  EXPECT_NE(page.find("quorvex_visits_total{end=\"quit\"} 2\n"), std::string::npos) << page;
  EXPECT_NE(page.find("# TYPE quorvex_visits_total counter"), std::string::npos);
  // Every caller has left by now, so all 32 nodes of a listener started without --max-nodes are
  // free.
  EXPECT_NE(page.find("quorvex_nodes{state=\"free\"} 32\n"), std::string::npos) << page;
  EXPECT_NE(readAll(metrics, "GET /other HTTP/1.1\r\n\r\n").find("404"), std::string::npos);
}

// Scrapers that connect and say nothing hold a child each for a while: only a few at once, the
// rest closed at once, and the port answers again once they go.
TEST(Balancer, AFloodOfMetricsConnectionsForksAtMostAFew) {
  RunningListener listener({"--metrics", "127.0.0.1:0", "--mono"});
  int metrics = 0;
  ASSERT_TRUE(eventually([&] { return (metrics = listener.portOf("metrics")) > 0; }));
  std::vector<int> silent;
  for (int i = 0; i < 40; ++i) silent.push_back(connectLoopback(metrics));
  size_t mostChildren = 0;
  // Each poll also samples the number of child processes, so mostChildren ends as the highest
  // count seen while the flood was on.
  auto closedByTheBoard = [&] {
    mostChildren = std::max(mostChildren, childrenOf(listener.pid).size());
    int closed = 0;
    for (int fd : silent) {
      char byte;
      // recv gives 0 once the other end has closed and -1 while a connection is open but quiet. A
      // closed socket keeps giving 0, so the count can start afresh on each call.
      if (recv(fd, &byte, 1, MSG_DONTWAIT) == 0) ++closed;
    }
    return closed;
  };
  // Of 40 connections at most 4 may be held, which leaves at least 36 closed.
  EXPECT_TRUE(eventually([&] { return closedByTheBoard() >= 36; })) << closedByTheBoard();
  EXPECT_LE(mostChildren, 4u);
  // Closing the silent connections lets go of the children they held; the request below is
  // repeated until one is served again.
  for (int fd : silent) close(fd);
  std::string page;
  EXPECT_TRUE(eventually([&] {
    page = readAll(metrics, "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    return page.find(" 200 OK\r\n") != std::string::npos;
  })) << page;
}

}  // namespace
}  // namespace quorvex
