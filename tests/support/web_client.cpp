/*
 * Gives tests a one-shot HTTP exchange over a raw socket and a WebSocket session driven step by
 * step on the calling thread. In a session, open connects and shakes hands first, and the send and
 * receive steps then run the io_context until their own operation finishes or the bound passes.
 * The receive buffer and the closed flag carry over between calls, so a failed receive or a drop
 * makes later receives return nothing at once.
 */
#include "support/web_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/beast/http.hpp>
#include <thread>

#include "support/loopback.h"
#include "support/web_socket_steps.h"

namespace quorvex::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Failures are not reported apart: no connection, a short send and a silent server all give an
// empty string, and a timeout gives whatever had come by then. A request that leaves the
// connection open costs the full bound.
std::string httpExchange(int port, const std::string& request) {
  int fd = connectLoopback(port);
  std::string response;
  if (fd >= 0 && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                     static_cast<ssize_t>(request.size())) {
    auto until = std::chrono::steady_clock::now() + kWebSocketBound;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      // Polling for the time left, not a fresh bound, keeps a server that trickles bytes from
      // stretching the deadline.
      pollfd readable{fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
      char chunk[65536];
      ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      response.append(chunk, static_cast<std::size_t>(got));
    }
  }
  if (fd >= 0) ::close(fd);
  return response;
}

bool TestWebSocket::open(int port, const std::string& host, const std::string& origin, int* status,
                         const std::vector<std::pair<std::string, std::string>>& extraHeaders) {
  beast::error_code error;
  // Opened by hand because the buffer size and source address have to be set before connect.
  ws_.next_layer().open(tcp::v4(), error);
  if (receiveBuffer > 0)
    ws_.next_layer().set_option(asio::socket_base::receive_buffer_size(receiveBuffer), error);
  if (!sourceAddress.empty()) {
    ws_.next_layer().bind(tcp::endpoint(asio::ip::make_address(sourceAddress, error), 0), error);
    if (error) return false;
  }
  ws_.next_layer().connect(
      tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), error);
  if (error) return false;
  if (!preamble.empty()) asio::write(ws_.next_layer(), asio::buffer(preamble), error);
  if (error) return false;
  ws_.set_option(
      websocket::stream_base::decorator([origin, extraHeaders](websocket::request_type& request) {
        // set replaces the field, while insert keeps earlier ones, so a test can repeat a header
        // name.
        if (!origin.empty()) request.set(beast::http::field::origin, origin);
        for (const auto& [name, value] : extraHeaders) request.insert(name, value);
      }));
  ws_.binary(true);
  websocket::response_type response;
  bool done = false;
  ws_.async_handshake(response, host, "/ws", [&](beast::error_code result) {
    error = result;
    done = true;
  });
  if (!runUntil(io_, [&] { return done; })) return false;
  // A refused upgrade sets error but still fills response, so the status is stored before the
  // result is judged. After a timeout it stays untouched.
  if (status) *status = static_cast<int>(response.result_int());
  return !error;
}

bool TestWebSocket::send(const std::string& bytes, bool text) {
  ws_.text(text);
  return sendMessage(ws_, io_, bytes);
}

std::optional<std::string> TestWebSocket::receive() {
  return receiveMessage(ws_, io_, buffer_, closed_);
}

// The search runs over the joined text, so wanted may span messages: "Hel" then "lo" matches
// "Hello". Messages whose first byte is not 0 are dropped. On a close or timeout the text so far
// is returned without wanted.
std::string TestWebSocket::receiveTerminalUntil(const std::string& wanted) {
  std::string text;
  while (text.find(wanted) == std::string::npos) {
    std::optional<std::string> message = receive();
    if (!message) break;
    if (!message->empty() && (*message)[0] == 0) text += message->substr(1);
  }
  return text;
}

std::size_t TestWebSocket::readSlowly(std::size_t total, std::size_t chunk,
                                      std::chrono::milliseconds pause) {
  // Bytes already buffered count towards total. The rest is read beneath the WebSocket layer,
  // frame headers included, so receive cannot follow on this connection. The last read may
  // overshoot: total 1000 with full chunks of 300 gives 1200.
  std::size_t got = buffer_.size();
  buffer_.consume(buffer_.size());
  std::vector<char> bytes(chunk);
  int fd = ws_.next_layer().native_handle();
  auto until = std::chrono::steady_clock::now() + 6 * kWebSocketBound;
  while (got < total && std::chrono::steady_clock::now() < until) {
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1,
               static_cast<int>(std::chrono::milliseconds(kWebSocketBound).count())) <= 0)
      break;
    ssize_t n = ::recv(fd, bytes.data(), bytes.size(), 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    std::this_thread::sleep_for(pause);
  }
  return got;
}

void TestWebSocket::drop() {
  beast::error_code ignored;
  // Linger with a zero timeout makes close reset the connection instead of ending it in order.
  ws_.next_layer().set_option(asio::socket_base::linger(true, 0), ignored);
  ws_.next_layer().close(ignored);
  closed_ = true;
}

}  // namespace quorvex::testing
