// A WebSocket caller of the board's page over TLS, for tests: trusts only the test's own
// certificate, and every wait is bounded by 10 s.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <optional>
#include <string>

namespace quorvex::testing {

class TlsTestWebSocket {
 public:
  /// Opens wss://host/ws on port of 127.0.0.1, trusting certificate alone, with Origin
  /// https://host; false when TLS or the handshake fails.
  bool open(int port, const std::string& host, const std::string& certificate);
  /// Sends one binary message.
  bool send(const std::string& bytes);
  /// The next message, or nothing when the connection closed or 10 s passed.
  std::optional<std::string> receive();
  /// Receives terminal frames until their text, from the first, holds wanted; false if it
  /// never does.
  bool waitForTerminal(const std::string& wanted);
  /// The terminal's text so far.
  const std::string& screen() const { return screen_; }

 private:
  boost::asio::io_context io_;
  boost::asio::ssl::context tls_{boost::asio::ssl::context::tls_client};
  boost::beast::websocket::stream<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>> ws_{io_,
                                                                                              tls_};
  boost::beast::flat_buffer buffer_;
  std::string screen_;
  bool closed_ = false;
};

}  // namespace quorvex::testing
