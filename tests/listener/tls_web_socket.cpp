/*
 * Connects over plain TCP, layers TLS and then the WebSocket handshake on that one stream, and
 * afterwards exchanges whole messages through shared helpers. Asynchronous steps finish only while
 * the stream's own io_context is run, so open() must succeed before the other calls.
 */
#include "tls_web_socket.h"

#include <chrono>

#include "support/web_socket_steps.h"

namespace quorvex::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

bool TlsTestWebSocket::open(int port, const std::string& host, const std::string& certificate) {
  beast::error_code error;
  tls_.load_verify_file(certificate, error);
  if (error) return false;
  tls_.set_verify_mode(asio::ssl::verify_peer, error);
  auto& socket = beast::get_lowest_layer(ws_);
  socket.connect(
      tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), error);
  if (error) return false;
  bool done = false;
  ws_.next_layer().async_handshake(asio::ssl::stream_base::client, [&](beast::error_code result) {
    error = result;
    done = true;
  });
  if (!runUntil(io_, [&] { return done; }) || error) return false;
  // Set before the handshake, because the decorator edits the upgrade request as it is built; host
  // is captured by value since the stream keeps the decorator.
  ws_.set_option(websocket::stream_base::decorator([host](websocket::request_type& request) {
    request.set(beast::http::field::origin, "https://" + host);
  }));
  ws_.binary(true);
  // Still true from the TLS handshake; left so, the next wait could end before the upgrade
  // completes.
  done = false;
  ws_.async_handshake(host, "/ws", [&](beast::error_code result) {
    error = result;
    done = true;
  });
  return runUntil(io_, [&] { return done; }) && !error;
}

bool TlsTestWebSocket::send(const std::string& bytes) {
  return sendMessage(ws_, io_, bytes);
}

std::optional<std::string> TlsTestWebSocket::receive() {
  return receiveMessage(ws_, io_, buffer_, closed_);
}

bool TlsTestWebSocket::waitForTerminal(const std::string& wanted) {
  // Searches all text kept so far, so wanted may span messages or have arrived before this call.
  while (screen_.find(wanted) == std::string::npos) {
    std::optional<std::string> message = receive();
    if (!message) return false;
    // A leading zero byte marks terminal output: 0,'H','i' adds "Hi". Other messages are dropped.
    if (!message->empty() && (*message)[0] == 0) screen_ += message->substr(1);
  }
  return true;
}

}  // namespace quorvex::testing
