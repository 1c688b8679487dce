// The web server over real loopback connections: the fixed files and nothing else, the
// handshake's checks, the limits on what a browser may send, and a call over WebSocketLine.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/loopback.h"
#include "web/web_assets.h"
#include "web/web_test_server.h"

namespace quorvex::testing {
namespace {

using namespace std::chrono_literals;

/// The value of a response header (first match, name compared exactly), or empty.
std::string headerValue(const std::string& response, const std::string& name) {
  // The leading line break ties the match to the start of a header line, so a name that is only
  // the tail of a longer one is not taken.
  std::size_t at = response.find("\r\n" + name + ": ");
  if (at == std::string::npos) return {};
  // Skips the name and four more characters: the line break before it and the colon and space
  // after it.
  at += name.size() + 4;
  return response.substr(at, response.find("\r\n", at) - at);
}

std::string statusLine(const std::string& response) {
  // Without a line break the whole text is returned, so an empty response gives an empty status
  // line and fails the comparison with a readable message.
  return response.substr(0, response.find("\r\n"));
}

std::string body(const std::string& response) {
  // The first blank line ends the head; later ones belong to the body. A response without one
  // gives an empty body.
  std::size_t at = response.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : response.substr(at + 4);
}

// Asks for the connection to be closed after the answer, because httpExchange returns only when
// the server closes; without that header each call would sit out the keep-alive idle time.
std::string get(const WebTestServer& server, const std::string& target,
                const std::string& method = "GET") {
  return httpExchange(server.port(), method + " " + target + " HTTP/1.1\r\nHost: " + server.host() +
                                         "\r\nConnection: close\r\n\r\n");
}

// Checks just the start of connect-src, which names this server's own host and port, so the policy
// must have been made from the request's Host. Failures print only the first 600 bytes, not a
// whole script file.
void expectSecurityHeaders(const std::string& response, const WebTestServer& server) {
  EXPECT_NE(headerValue(response, "Content-Security-Policy")
                .find("connect-src 'self' ws://" + server.host()),
            std::string::npos)
      << response.substr(0, 600);
  EXPECT_EQ(headerValue(response, "X-Content-Type-Options"), "nosniff") << response.substr(0, 600);
}

/// A visit that sends back every key it reads until the caller hangs up.
WebHandlers echoHandlers() {
  // The grant always gives node 1. The visit treats a read timeout as nothing to do and loops; it
  // returns when the line is closed or when an echo can't be written, which is what lets the
  // server's threads be joined at the end of a test.
  WebHandlers handlers;
  handlers.grant = [](const WebCaller&) { return NodeGrant{1, ""}; };
  handlers.visit = [](WebSocketLine& line, const WebCaller&, int) {
    for (;;) {
      std::string keys;
      ReadStatus status = line.read(keys, Clock::now() + 10s);
      if (status == ReadStatus::Closed || (status == ReadStatus::Data && !line.write(keys))) return;
    }
  };
  return handlers;
}

TEST(WebServer, ServesEachFixedFileWithItsTypeAndTheSecurityHeaders) {
  WebConfig config;
  // The angle brackets show that the name is escaped on its way into the served page, not only in
  // withBoardName.
  config.boardName = "Harbour <Lights>";
  WebTestServer server(config, {});
  for (const WebAsset& asset : webAssets()) {
    std::string response = get(server, std::string(asset.path));
    EXPECT_EQ(statusLine(response), "HTTP/1.1 200 OK") << asset.path;
    // Compares only as much of the header as the asset's type is long, so a parameter after the
    // type is accepted.
    EXPECT_EQ(headerValue(response, "Content-Type").substr(0, asset.type.size()), asset.type)
        << asset.path;
    expectSecurityHeaders(response, server);
    // The page differs from its stored bytes once the board's name is in it, so its title is
    // checked instead; the other files must arrive byte for byte.
    if (asset.path == "/") {
      EXPECT_NE(body(response).find("<title>Harbour &lt;Lights&gt;</title>"), std::string::npos);
    } else {
      EXPECT_EQ(body(response), asset.bytes) << asset.path;
    }
  }
  // HEAD tells the length and sends nothing.
  std::string head = get(server, "/style.css", "HEAD");
  EXPECT_EQ(statusLine(head), "HTTP/1.1 200 OK");
  EXPECT_EQ(headerValue(head, "Content-Length"),
            std::to_string(findWebAsset("/style.css")->bytes.size()));
  EXPECT_EQ(body(head), "");
}

// Paths are matched as they stand against the fixed table: a doubled or trailing slash, an encoded
// dot or a parent step finds nothing. The 404 answers must carry the security headers too.
TEST(WebServer, AnswersEveryOtherPathWithNotFound) {
  WebTestServer server({}, {});
  for (const char* path :
       {"/index.html", "/etc/passwd", "/../CMakeLists.txt", "/%2e%2e/CMakeLists.txt", "/web/app.js",
        "//app.js", "/app.js/", "/xterm.js.map", "/unbuilt.html",
        "/node_modules/@xterm/xterm/lib/xterm.js", "/ws", "*"}) {
    std::string response = get(server, path);
    EXPECT_EQ(statusLine(response), "HTTP/1.1 404 Not Found") << path;
    expectSecurityHeaders(response, server);
  }
}

TEST(WebServer, KeepsAConnectionAliveForTheNextFile) {
  WebTestServer server({}, {});
  // This first request has no Connection: close, so the server must go on reading; the second one
  // has it and ends the exchange. Both are handed over as one string, so the second may already be
  // waiting when the first is answered.
  std::string request = "GET /style.css HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n";
  std::string last =
      "GET /icon.svg HTTP/1.1\r\nHost: " + server.host() + "\r\nConnection: close\r\n\r\n";
  std::string both = httpExchange(server.port(), request + last);
  EXPECT_NE(both.find("Content-Type: text/css"), std::string::npos);
  EXPECT_NE(both.find("Content-Type: image/svg+xml"), std::string::npos);
  // An outcome stands for a connection, not for a request: two files served over one connection
  // give one Served.
  EXPECT_EQ(server.outcomes(1), std::vector<WebOutcome>{WebOutcome::Served});
}

struct BadRequestCase {
  const char* name;
  std::string request;
  const char* status;
};

TEST(WebServer, TurnsDownWhatNoPageOfItsOwnSends) {
  WebTestServer server({}, {});
  // 9 KiB in a single header takes the head past the 8 KiB limit whatever else it holds.
  std::string big(9 * 1024, 'x');
  const BadRequestCase cases[] = {
      {"post", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 405 Method Not Allowed"},
      {"a body", "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello",
       "HTTP/1.1 400 Bad Request"},
      {"garbage", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"head over 8 KiB", "GET / HTTP/1.1\r\nHost: h\r\nX-Big: " + big + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
  };
  for (const BadRequestCase& c : cases) {
    std::string response = httpExchange(server.port(), c.request);
    EXPECT_EQ(statusLine(response), c.status) << c.name;
    // Refusals made before a request is fully understood must carry the security headers as well.
    EXPECT_EQ(headerValue(response, "X-Content-Type-Options"), "nosniff") << c.name;
  }
  // Connections are served on separate threads, so the test waits for one outcome for each case
  // before comparing. As all the expected values are the same, the order in which they ended
  // doesn't matter.
  std::vector<WebOutcome> outcomes = server.outcomes(std::size(cases));
  EXPECT_EQ(outcomes, std::vector<WebOutcome>(std::size(cases), WebOutcome::BadRequest));
}

TEST(WebServer, ClosesAConnectionWhoseHeadIsTooSlow) {
  WebConfig config;
  config.headTimeout = 300ms;
  WebTestServer server(config, {});
  // Taken before connecting, so the measured time can't come out shorter than the server's own
  // wait.
  auto start = std::chrono::steady_clock::now();
  // Half a head and then nothing: the server closes without answering.
  std::string response = httpExchange(server.port(), "GET / HTTP/1.1\r\nHost: ");
  EXPECT_EQ(response, "");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(server.outcomes(1), std::vector<WebOutcome>{WebOutcome::TimedOut});
}

// A browser that asks for the page's files and stops reading the answers loses its
// connection after the file stall bound, rather than holding the process that serves it.
TEST(WebServer, DropsAConnectionThatStopsReadingItsFiles) {
  // The biggest file is chosen so that the fewest requests fill the buffers. Taking front() needs
  // at least one asset in the table.
  const WebAsset* largest = &webAssets().front();
  for (const WebAsset& asset : webAssets()) {
    if (asset.bytes.size() > largest->bytes.size()) largest = &asset;
  }
  // Answers of 8 MiB: twice what the sockets' buffers may hold, with a receive buffer kept
  // small; a few dozen KiB of requests.
  const int count = static_cast<int>((8u << 20) / largest->bytes.size()) + 1;
  WebConfig config;
  config.fileWriteStall = 300ms;
  // Raised to the number of requests sent, so that the limit on requests can't close the
  // connection before the stall bound does.
  config.requestsPerConnection = count;
  WebTestServer server(config, {});
  std::string requests;
  for (int i = 0; i < count; ++i) {
    requests += "GET " + std::string(largest->path) + " HTTP/1.1\r\nHost: h\r\n\r\n";
  }
  // The small receive buffer is asked for here so the client's side takes little of the data and
  // the server's writes soon block.
  int fd = connectLoopback(server.port(), nullptr, 4096);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(send(fd, requests.data(), requests.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(requests.size()));
  // The client has read nothing yet, so only the stall bound can have ended this connection. Files
  // cut short this way still count as Served.
  EXPECT_EQ(server.outcomes(1), std::vector<WebOutcome>{WebOutcome::Served});
  // What was sent before the stall is still there to read; then the connection's end.
  bool ended = false;
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  // Drains what is left until recv gives 0 or an error. Each poll waits at most a second, so the
  // loop can check its own 10 s limit and a connection left open fails the test instead of hanging
  // it.
  while (!ended && std::chrono::steady_clock::now() < giveUp) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 1000) <= 0) continue;
    char buffer[65536];
    ended = recv(fd, buffer, sizeof buffer, 0) <= 0;
  }
  EXPECT_TRUE(ended) << "the connection was left open";
  close(fd);
}

// The page's few files come at once: a kept-alive connection that goes quiet, or asks for
// more than a page has, is closed soon, so it never holds its process long.
TEST(WebServer, AKeptAliveConnectionServesAFewRequestsAndIsClosedWhenQuiet) {
  WebConfig config;
  // Set far above the idle time, so a close within 5 s can only come from keepAliveIdle.
  config.headTimeout = 10s;
  config.keepAliveIdle = 200ms;
  config.requestsPerConnection = 3;
  WebTestServer server(config, {});
  std::string twice, more;
  // Two requests stay under the limit of three, so this connection ends by going quiet. The five
  // in the next line go over it, so that one ends after the third answer.
  for (int i = 0; i < 2; ++i) twice += "GET /icon.svg HTTP/1.1\r\nHost: h\r\n\r\n";
  for (int i = 0; i < 5; ++i) more += "GET /icon.svg HTTP/1.1\r\nHost: h\r\n\r\n";
  auto start = std::chrono::steady_clock::now();
  std::string quiet = httpExchange(server.port(), twice);  // returns when the server closes
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "waited for the head timeout";
  std::string busy = httpExchange(server.port(), more);
  // Counts the 200 answers by their status lines, moving on one character after each find.
  auto count = [](const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find("HTTP/1.1 200 "); at != std::string::npos;
         at = text.find("HTTP/1.1 200 ", at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(count(quiet), 2u) << quiet;
  EXPECT_EQ(count(busy), 3u) << busy;
  // The last answer announces the close, so a browser knows to open another connection for what it
  // still needs.
  EXPECT_NE(busy.find("Connection: close"), std::string::npos) << "the last said it was";
}

TEST(WebServer, RefusesAHandshakeFromAnotherOrigin) {
  WebConfig config;
  config.origin = "https://bbs.example.org";
  // Atomic because grant runs on the threads that serve connections. Declared before the server,
  // as are the handlers, so the server joins those threads before the variables they refer to go
  // away.
  std::atomic<int> grants = 0;
  WebHandlers handlers = echoHandlers();
  handlers.grant = [&](const WebCaller&) {
    ++grants;
    return NodeGrant{1, ""};
  };
  WebTestServer server(config, handlers);
  // The last of these is this machine with the wrong port, which counts as another site. An empty
  // Origin is refused with 403 like the rest.
  for (std::string origin : {std::string("http://evil.example"), std::string("null"), std::string(),
                             "http://127.0.0.1:" + std::to_string(server.port() + 1)}) {
    TestWebSocket client;
    int status = 0;
    EXPECT_FALSE(client.open(server.port(), server.host(), origin, &status)) << origin;
    EXPECT_EQ(status, 403) << origin;
  }
  for (std::string origin : {"http://" + server.host(), std::string("https://bbs.example.org")}) {
    TestWebSocket client;
    EXPECT_TRUE(client.open(server.port(), server.host(), origin)) << origin;
  }
  // Waits for all six connections, four refused and two accepted, so the count is final. Two
  // grants then show that a refused handshake never asks for a node.
  server.outcomes(6);
  EXPECT_EQ(grants, 2);
}

TEST(WebServer, EchoesKeysThroughTheLineAsTerminalFrames) {
  std::optional<WindowSize> size;
  WebHandlers handlers = echoHandlers();
  // The echoing visit is copied out first, because the new one replaces it in handlers and then
  // calls it.
  auto echo = handlers.visit;
  handlers.visit = [&](WebSocketLine& line, const WebCaller& caller, int node) {
    // Read at the start of the visit, before any key arrives, so it shows the size the line has
    // from the beginning.
    size = line.windowSize();
    echo(line, caller, node);
  };
  WebTestServer server({}, handlers);
  TestWebSocket client;
  ASSERT_TRUE(client.open(server.port(), server.host(), "http://" + server.host()));
  ASSERT_TRUE(client.send("4\r"));
  // Terminal output is a frame with a zero byte in front. The literal is split because \04 would
  // be read as one octal escape, and the length 3 keeps the leading NUL that would otherwise end
  // the string at once.
  EXPECT_EQ(client.receive(), std::string("\0"
                                          "4\r",
                                          3));
  ASSERT_TRUE(client.send("\x7f\xff", false));  // bytes as the terminal made them
  EXPECT_EQ(client.receive(), std::string("\0\x7f\xff", 3));
  ASSERT_TRUE(client.send("q", true));  // a text message is keys too
  EXPECT_EQ(client.receive(), std::string("\0q", 2));
  // Dropping the connection makes the echo's read return Closed, which ends the visit and yields
  // its outcome.
  client.drop();
  EXPECT_EQ(server.outcomes(1), std::vector<WebOutcome>{WebOutcome::Visited});
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->columns, 80);
  EXPECT_EQ(size->rows, 25);
}

TEST(WebServer, SendsADownloadWithItsNameAndExactBytes) {
  const std::string file("\x1b[1;34m\xc9\xcd\xbb\0\xff\r\n", 11);
  WebHandlers handlers;
  handlers.grant = [](const WebCaller&) { return NodeGrant{3, ""}; };
  handlers.visit = [&](WebSocketLine& line, const WebCaller&, int) {
    // A name with a path in it is refused without closing the line or sending anything: the first
    // frame the client sees is the good download.
    EXPECT_FALSE(line.sendDownload("../BLT-7.ANS", file));
    EXPECT_TRUE(line.sendDownload("BLT-7.ANS", file));
    EXPECT_TRUE(line.write("Sent\r\n"));
  };
  WebTestServer server({}, handlers);
  TestWebSocket client;
  ASSERT_TRUE(client.open(server.port(), server.host(), "http://" + server.host()));
  // The file's bytes follow the frame head in the same message, with no length of their own; the
  // message's end is the file's end.
  EXPECT_EQ(client.receive(), std::string("\x01\x09"
                                          "BLT-7.ANS") +
                                  file);
  // Terminal output after a download goes back to the zero type byte: 1 for the type, 4 for "Sent"
  // and 2 for the line end make 7.
  EXPECT_EQ(client.receive(), std::string("\0Sent\r\n", 7));
  EXPECT_EQ(client.receive(), std::nullopt);  // the board closes the call after the visit
  EXPECT_EQ(server.outcomes(1), std::vector<WebOutcome>{WebOutcome::Visited});
}

TEST(WebServer, ClosesOnAMessageOverTheLimit) {
  WebTestServer server({}, echoHandlers());
  TestWebSocket client;
  ASSERT_TRUE(client.open(server.port(), server.host(), "http://" + server.host()));
  // The limit itself, 65536 bytes, must pass and be echoed. One byte more, 65537, ends the call.
  std::string largest(64 * 1024, 'k');
  ASSERT_TRUE(client.send(largest));
  EXPECT_TRUE(client.receive() == std::string(1, '\0') + largest);  // no 64 KiB printout
  // The result is left unchecked; what counts is that no echo comes back and the connection is
  // closed.
  client.send(largest + "k");
  EXPECT_EQ(client.receive(), std::nullopt);
  EXPECT_TRUE(client.closed());
  EXPECT_EQ(server.outcomes(1), std::vector<WebOutcome>{WebOutcome::Visited});
}

TEST(WebServer, ShowsTheRefusalWhenNoNodeIsFree) {
  WebHandlers handlers = echoHandlers();
  handlers.grant = [](const WebCaller&) {
    // Node 0 means no line was given, and the text is what the caller is shown. It goes out as an
    // ordinary terminal frame: 46 characters and the zero byte make 47.
    return NodeGrant{0, "All lines are busy. Please call again later.\r\n"};
  };
  WebTestServer server({}, handlers);
  TestWebSocket client;
  ASSERT_TRUE(client.open(server.port(), server.host(), "http://" + server.host()));
  EXPECT_EQ(client.receive(),
            std::string("\0All lines are busy. Please call again later.\r\n", 47));
  EXPECT_EQ(client.receive(), std::nullopt);
  // The handshake succeeded, yet the outcome is Busy and not Visited, so refused callers can be
  // told from served ones.
  EXPECT_EQ(server.outcomes(1), std::vector<WebOutcome>{WebOutcome::Busy});
}

TEST(WebServer, TakesTheCallersAddressFromATrustedProxyOnly) {
  // Filled by grant, which gets the caller's address before any node is given. Node 0 with no text
  // ends each call at once without a frame.
  std::vector<std::string> addresses;
  WebHandlers handlers = echoHandlers();
  handlers.grant = [&](const WebCaller& caller) {
    addresses.push_back(caller.address);
    return NodeGrant{0, ""};
  };
  for (std::vector<std::string> trusted :
       {std::vector<std::string>{}, std::vector<std::string>{"127.0.0.1"}}) {
    WebConfig config;
    config.trustedProxies = trusted;
    WebTestServer server(config, handlers);
    TestWebSocket client;
    ASSERT_TRUE(client.open(server.port(), server.host(), "http://" + server.host(), nullptr,
                            {{"X-Forwarded-For", "127.6.6.6, 127.0.113.9"}}));
    EXPECT_EQ(client.receive(), std::nullopt);
    server.outcomes(1);
  }
  EXPECT_EQ(addresses, (std::vector<std::string>{"127.0.0.1", "127.0.113.9"}));
}

TEST(WebServer, EndsTheVisitWhenTheTabIsClosedMidBulletin) {
  std::atomic<bool> writeFailed = false;
  WebHandlers handlers;
  handlers.grant = [](const WebCaller&) { return NodeGrant{1, ""}; };
  handlers.visit = [&](WebSocketLine& line, const WebCaller&, int) {
    const std::string page(4096, '#');
    // The count only keeps the test finite: 100000 pages of 4 KiB are about 390 MiB, far more than
    // the buffers take, so a write must notice the lost caller long before.
    for (int i = 0; i < 100000; ++i) {
      if (!line.write(page)) {
        // Records hungUp and not just the failed write, so the test also shows that the line knows
        // the caller is gone.
        writeFailed = line.hungUp();
        return;
      }
    }
  };
  WebTestServer server({}, handlers);
  TestWebSocket client;
  ASSERT_TRUE(client.open(server.port(), server.host(), "http://" + server.host()));
  // One page received proves the visit is already writing when the connection is dropped.
  ASSERT_TRUE(client.receive().has_value());
  client.drop();
  EXPECT_EQ(server.outcomes(1), std::vector<WebOutcome>{WebOutcome::Visited});
  EXPECT_TRUE(writeFailed);
}

TEST(WebServer, TreatsACallerWhoStopsReadingAsGone) {
  WebConfig config;
  config.writeStall = 200ms;
  std::atomic<bool> writeFailed = false;
  WebHandlers handlers;
  handlers.grant = [](const WebCaller&) { return NodeGrant{1, ""}; };
  handlers.visit = [&](WebSocketLine& line, const WebCaller&, int) {
    const std::string page(64 * 1024, '#');
    // With nobody reading, the buffers fill and a write blocks until the 200 ms bound ends it. The
    // count again only stops a run in which no write ever fails.
    for (int i = 0; i < 20000 && !writeFailed; ++i) writeFailed = !line.write(page);
  };
  WebTestServer server(config, handlers);
  TestWebSocket client;
  ASSERT_TRUE(client.open(server.port(), server.host(), "http://" + server.host()));
  // The client reads nothing from here on.
  EXPECT_EQ(server.outcomes(1), std::vector<WebOutcome>{WebOutcome::Visited});
  // The client is still connected here, so the failure came from the stall and not from a hang-up.
  EXPECT_TRUE(writeFailed);
}

// A read whose deadline is already over must look at what has arrived before it reports a timeout,
// or a caller polling this way would never get a key.
TEST(WebServer, ReadWithADeadlinePastStillTakesWhatArrived) {
  std::string keys;
  WebHandlers handlers;
  handlers.grant = [](const WebCaller&) { return NodeGrant{1, ""}; };
  handlers.visit = [&](WebSocketLine& line, const WebCaller&, int) {
    // Tells the client that the visit has begun; its key is sent only after this arrives.
    line.write("ready");
    auto until = Clock::now() + 10s;
    // Each read returns at once, so the loop has its own 10 s limit, and it yields between turns
    // to let other threads run.
    while (keys.empty() && Clock::now() < until) {
      if (line.read(keys, Clock::now() - 1h) == ReadStatus::Closed) return;
      std::this_thread::yield();
    }
    line.write("got");
  };
  WebTestServer server({}, handlers);
  TestWebSocket client;
  ASSERT_TRUE(client.open(server.port(), server.host(), "http://" + server.host()));
  EXPECT_EQ(client.receive(), std::string("\0ready", 6));
  ASSERT_TRUE(client.send("y"));
  EXPECT_EQ(client.receive(), std::string("\0got", 4));
  EXPECT_EQ(keys, "y");
}

TEST(WebServer, KeepsASlowCallerWhoStillTakesBytes) {
  WebConfig config;
  // The bound is on time without progress, not on the whole transfer: 16 MiB in pieces of 64 KiB
  // are 256 reads, and 5 ms between them already make about 1.3 s, over four times the bound.
  config.writeStall = 300ms;
  const std::string file(16 * 1024 * 1024, 'b');  // far more than the socket buffers hold
  std::atomic<bool> sent = false;
  WebHandlers handlers;
  handlers.grant = [](const WebCaller&) { return NodeGrant{1, ""}; };
  handlers.visit = [&](WebSocketLine& line, const WebCaller&, int) {
    sent = line.sendDownload("BIG.ANS", file);
  };
  WebTestServer server(config, handlers);
  TestWebSocket client;
  // Set before opening, so the connection starts with a small buffer and the server really has to
  // wait for this reader.
  client.receiveBuffer = 64 * 1024;
  ASSERT_TRUE(client.open(server.port(), server.host(), "http://" + server.host()));
  // About a second and a half at this pace: several stall bounds, with progress in each.
  EXPECT_GE(client.readSlowly(file.size(), 64 * 1024, 5ms), file.size());
  EXPECT_EQ(server.outcomes(1), std::vector<WebOutcome>{WebOutcome::Visited});
  // The write returned true, so the slow caller was never taken for one who had gone.
  EXPECT_TRUE(sent);
}

TEST(WebServer, ReadTimesOutWithoutKeysAndKeepsWaitingAfter) {
  std::vector<ReadStatus> statuses;
  std::string keys;
  WebHandlers handlers;
  handlers.grant = [](const WebCaller&) { return NodeGrant{1, ""}; };
  handlers.visit = [&](WebSocketLine& line, const WebCaller&, int) {
    // No key can arrive during this first read, because the client sends only after "ready". That
    // makes the Timeout certain and not a matter of speed.
    statuses.push_back(line.read(keys, Clock::now() + 50ms));
    line.write("ready");
    statuses.push_back(line.read(keys, Clock::now() + 10s));
    line.write("got");
    // By now the client has "got" and drops the connection, so this read ends with Closed well
    // before its 10 s.
    statuses.push_back(line.read(keys, Clock::now() + 10s));
  };
  WebTestServer server({}, handlers);
  TestWebSocket client;
  ASSERT_TRUE(client.open(server.port(), server.host(), "http://" + server.host()));
  EXPECT_EQ(client.receive(), std::string("\0ready", 6));
  ASSERT_TRUE(client.send("\x1b[12;40R"));
  EXPECT_EQ(client.receive(), std::string("\0got", 4));
  client.drop();
  // Waits for the visit to end, so the third status has been recorded before the list is compared.
  server.outcomes(1);
  EXPECT_EQ(statuses,
            (std::vector<ReadStatus>{ReadStatus::Timeout, ReadStatus::Data, ReadStatus::Closed}));
  // The terminal's reply comes through whole, and the closing read left the earlier keys in place.
  EXPECT_EQ(keys, "\x1b[12;40R");
}

}  // namespace
}  // namespace quorvex::testing
