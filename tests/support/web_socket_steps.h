// The bounded steps every WebSocket test client takes, plain or over TLS: run the I/O until
// something is done, send one message, receive one. Every wait is bounded by 10 s.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <chrono>
#include <optional>
#include <string>

namespace quorvex::testing {

/// How long any one step may wait.
inline constexpr std::chrono::seconds kWebSocketBound{10};

/// Runs io until done() says so, or the bound passes; what done() says then.
template <class Done>
bool runUntil(boost::asio::io_context& io, Done done) {
  auto until = std::chrono::steady_clock::now() + kWebSocketBound;
  io.restart();
  while (!done()) {
    if (io.run_one_until(until) == 0) return done();
  }
  return true;
}

/// Sends bytes as one message on ws; false on an error or past the bound.
template <class WebSocket>
bool sendMessage(WebSocket& ws, boost::asio::io_context& io, const std::string& bytes) {
  bool done = false;
  boost::beast::error_code error;
  ws.async_write(boost::asio::buffer(bytes), [&](boost::beast::error_code result, std::size_t) {
    error = result;
    done = true;
  });
  return runUntil(io, [&] { return done; }) && !error;
}

/// The next message on ws, or nothing when the connection closed, failed or said nothing
/// within the bound: closed is then set, and the read still pending is ended before io goes.
template <class WebSocket>
std::optional<std::string> receiveMessage(WebSocket& ws, boost::asio::io_context& io,
                                          boost::beast::flat_buffer& buffer, bool& closed) {
  if (closed) return std::nullopt;
  bool done = false;
  boost::beast::error_code error;
  ws.async_read(buffer, [&](boost::beast::error_code result, std::size_t) {
    error = result;
    done = true;
  });
  if (!runUntil(io, [&] { return done; }) || error) {
    closed = true;
    boost::beast::error_code ignored;
    boost::beast::get_lowest_layer(ws).close(ignored);
    io.restart();
    while (!done && io.run_one() > 0) {
    }
    return std::nullopt;
  }
  std::string message = boost::beast::buffers_to_string(buffer.data());
  buffer.consume(buffer.size());
  return message;
}

}  // namespace quorvex::testing
