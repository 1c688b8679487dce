// The web connection's ask for a node and the listener's answer, over a real socket pair.
#include "node/node_request.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "web/web_test_server.h"

namespace quorvex::testing {
namespace {

using namespace std::chrono_literals;

// Plays both ends of the talk in which a web connection's process asks the listener for a node.
// The first tests send a note from the child's end, read it at the listener's end and send a grant
// back, or break the exchange by closing, silence or malformed bytes. The last one joins the same
// calls to a running web server, with a thread as the listener, and follows the granted number
// through to the visit.
struct Pair {
  Pair() { EXPECT_TRUE(makeNodeRequestPair(fds)); }
  ~Pair() {
    closeListener();
    if (fds[1] >= 0) ::close(fds[1]);
  }
  void closeListener() {
    if (fds[0] >= 0) ::close(fds[0]);
    // Keeps the destructor from closing the number again, when it might already belong to another
    // descriptor.
    fds[0] = -1;
  }
  int listener() const { return fds[0]; }
  int child() const { return fds[1]; }
  int fds[2] = {-1, -1};
};

TEST(NodeRequest, TheAskCarriesTheAddressAndTheAnswerTheNodeOrTheRefusal) {
  // Either a node with no refusal, or node 0 with the text to show the caller.
  for (const NodeGrant& answer : {NodeGrant{7, ""}, NodeGrant{0, "All lines are busy.\r\n"}}) {
    Pair pair;
    ASSERT_TRUE(sendNodeRequest(pair.child(), "2001:db8::5"));
    ChildNote note = readNodeRequest(pair.listener());
    EXPECT_EQ(note.kind, ChildNote::Ask);
    EXPECT_EQ(note.address, "2001:db8::5");
    ASSERT_TRUE(sendNodeGrant(pair.listener(), answer));
    NodeGrant got = readNodeGrant(pair.child(), Clock::now() + 10s);
    EXPECT_EQ(got.node, answer.node);
    EXPECT_EQ(got.refusal, answer.refusal);
  }
}

TEST(NodeRequest, NoNodeWhenTheListenerIsGoneSilentOrTalksNonsense) {
  {
    Pair pair;
    pair.closeListener();
    EXPECT_EQ(askListenerForNode(pair.child(), WebCaller{"127.0.0.1"}).node, 0);
  }
  {
    Pair pair;
    EXPECT_EQ(readNodeGrant(pair.child(), Clock::now() + 50ms).node, 0);  // no answer in time
  }
  {
    Pair pair;
    ASSERT_EQ(::send(pair.listener(), "\x07", 1, 0), 1);  // shorter than a node number
    EXPECT_EQ(readNodeGrant(pair.child(), Clock::now() + 10s).node, 0);
  }
}

TEST(NodeRequest, TheListenerTurnsDownAnythingButAnAskOrTheHeadsNote) {
  Pair pair;
  EXPECT_EQ(readNodeRequest(pair.listener()).kind, ChildNote::Gone);  // nothing there: no wait
  ASSERT_TRUE(sendHeadCame(pair.child()));
  EXPECT_EQ(readNodeRequest(pair.listener()).kind, ChildNote::HeadCame);
  // Both strings are ten bytes long, which the send is checked against. The second shows that a
  // known first letter is not enough when more follows it.
  for (std::string nonsense : {"X127.0.0.1", "H127.0.0.1"}) {
    ASSERT_EQ(::send(pair.child(), nonsense.data(), nonsense.size(), 0), 10);
    EXPECT_EQ(readNodeRequest(pair.listener()).kind, ChildNote::Gone) << nonsense;
  }
  // Had this gone out, it would be queued ahead of the close and be read first below.
  EXPECT_FALSE(sendNodeRequest(pair.child(), std::string(65, '1')));
  ::close(pair.fds[1]);
  pair.fds[1] = -1;
  EXPECT_EQ(readNodeRequest(pair.listener()).kind, ChildNote::Gone);  // the child closed
}

TEST(NodeRequest, AWebCallerGetsTheNodeTheListenerGives) {
  Pair pair;
  // Atomic because the visit handler may set it on another thread; askedFor needs no such care, as
  // join comes before it is read.
  std::atomic<int> visitedOn = 0;
  std::string askedFor;
  std::thread listener([&] {
    // readNodeRequest does not wait, so the thread polls first; reading at once would most likely
    // find nothing and give no grant.
    pollfd readable{pair.listener(), POLLIN, 0};
    if (::poll(&readable, 1, 10000) == 1) {
      askedFor = readNodeRequest(pair.listener()).address;
      sendNodeGrant(pair.listener(), NodeGrant{5, ""});
    }
  });
  WebHandlers handlers;
  handlers.grant = [&](const WebCaller& caller) {
    return askListenerForNode(pair.child(), caller);
  };
  handlers.visit = [&](WebSocketLine& line, const WebCaller&, int node) {
    visitedOn = node;
    line.write("node " + std::to_string(node));
  };
  {
    WebTestServer server({}, handlers);
    TestWebSocket client;
    // No ASSERT here: the listener thread must be joined whatever happens.
    EXPECT_TRUE(client.open(server.port(), server.host(), "http://" + server.host()));
    // The length is given because the text starts with a zero byte: one byte and the six of "node
    // 5" make 7.
    EXPECT_EQ(client.receive(), std::string("\0node 5", 7));
  }
  listener.join();
  EXPECT_EQ(askedFor, "127.0.0.1");
  EXPECT_EQ(visitedOn, 5);
}

}  // namespace
}  // namespace quorvex::testing
