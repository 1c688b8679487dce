#include "tls_web_socket.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <chrono>

namespace quorvex::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

template <class Done>
bool TlsTestWebSocket::runUntil(Done done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  io_.restart();
  while (!done()) {
    if (io_.run_one_until(until) == 0) return done();
  }
  return true;
}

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
  if (!runUntil([&] { return done; }) || error) return false;
  ws_.set_option(websocket::stream_base::decorator([host](websocket::request_type& request) {
    request.set(beast::http::field::origin, "https://" + host);
  }));
  ws_.binary(true);
  done = false;
  ws_.async_handshake(host, "/ws", [&](beast::error_code result) {
    error = result;
    done = true;
  });
  return runUntil([&] { return done; }) && !error;
}

bool TlsTestWebSocket::send(const std::string& bytes) {
  bool done = false;
  beast::error_code error;
  ws_.async_write(asio::buffer(bytes), [&](beast::error_code result, std::size_t) {
    error = result;
    done = true;
  });
  return runUntil([&] { return done; }) && !error;
}

std::optional<std::string> TlsTestWebSocket::receive() {
  if (closed_) return std::nullopt;
  bool done = false;
  beast::error_code error;
  ws_.async_read(buffer_, [&](beast::error_code result, std::size_t) {
    error = result;
    done = true;
  });
  if (!runUntil([&] { return done; }) || error) {
    // Past the bound the read is still pending: closing the socket ends it before io_ goes.
    closed_ = true;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).close(ignored);
    io_.restart();
    while (!done && io_.run_one() > 0) {
    }
    return std::nullopt;
  }
  std::string message = beast::buffers_to_string(buffer_.data());
  buffer_.consume(buffer_.size());
  return message;
}

bool TlsTestWebSocket::waitForTerminal(const std::string& wanted) {
  while (screen_.find(wanted) == std::string::npos) {
    std::optional<std::string> message = receive();
    if (!message) return false;
    if (!message->empty() && (*message)[0] == 0) screen_ += message->substr(1);
  }
  return true;
}

}  // namespace quorvex::testing
