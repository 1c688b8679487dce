// Small clients of the board's web server for tests: one HTTP exchange, and a scripted
// WebSocket caller. Every wait is bounded by 10 s.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvex::testing {

/// Sends request to port and reads until the server closes or 10 s pass.
std::string httpExchange(int port, const std::string& request);

/// A WebSocket client for tests; every wait is bounded by 10 s.
class TestWebSocket {
 public:
  /// Opens /ws on port with the given Host and Origin (no Origin header when empty).
  /// Gives false and the HTTP status when the server turned the handshake down.
  bool open(int port, const std::string& host, const std::string& origin, int* status = nullptr,
            const std::vector<std::pair<std::string, std::string>>& extraHeaders = {});
  /// Sends one message, binary unless text.
  bool send(const std::string& bytes, bool text = false);
  /// The next message, or nothing when the connection closed or 10 s passed.
  std::optional<std::string> receive();
  /// Receives terminal frames until their text holds wanted; gives all their text.
  std::string receiveTerminalUntil(const std::string& wanted);
  /// Reads raw bytes off the connection, chunk at a time with a pause between, until total
  /// bytes came or the connection closed; gives how many came. A thin link, as a caller sees it.
  std::size_t readSlowly(std::size_t total, std::size_t chunk, std::chrono::milliseconds pause);
  /// Drops the TCP connection without a WebSocket close, as a closed tab can.
  void drop();
  /// True once the connection was found closed.
  bool closed() const { return closed_; }
  /// The socket's receive buffer, set before open (0: the system's own).
  int receiveBuffer = 0;
  /// Bytes sent on the fresh connection before the handshake, e.g. a balancer's PROXY header.
  std::string preamble;
  /// The loopback address the connection comes from, set before open (empty: the system's).
  std::string sourceAddress;

 private:
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_{io_};
  boost::beast::flat_buffer buffer_;
  bool closed_ = false;
};

}  // namespace quorvex::testing
