// Inside the web form: the Beast stream behind a WebSocketLine, and the one way this code
// waits for Asio with a deadline. Only src/web includes this.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <string>

#include "line/line.h"
#include "web/web_socket_line.h"

namespace quorvex {

namespace web_detail {
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using WebSocket = beast::websocket::stream<tcp::socket>;

/// Runs one ready handler of io, waiting for one until deadline; false when none came.
/// A deadline already past still takes what the socket has, without waiting.
inline bool runOne(asio::io_context& io, Deadline deadline) {
  if (io.stopped()) io.restart();
  if (deadline <= Clock::now()) return io.poll_one() > 0;
  return io.run_one_until(deadline) > 0;
}

/// Runs io's handlers until done() holds or deadline passes; false on the deadline.
template <class Done>
bool runUntil(asio::io_context& io, Done done, Deadline deadline) {
  while (!done()) {
    if (!runOne(io, deadline)) return done();
  }
  return true;
}

/// Runs io's handlers until done() holds, however long: for operations already cancelled.
template <class Done>
void drain(asio::io_context& io, Done done) {
  while (!done()) {
    if (io.stopped()) io.restart();
    if (io.run_one() == 0) return;
  }
}
}  // namespace web_detail

struct WebSocketLine::Impl {
  Impl(web_detail::asio::io_context& context, web_detail::tcp::socket socket,
       std::chrono::milliseconds stall)
      : io(context), ws(std::move(socket)), writeStall(stall) {}

  web_detail::asio::io_context& io;
  web_detail::WebSocket ws;
  web_detail::beast::flat_buffer incoming;
  std::string received;  // arrived, not yet read by the host
  bool reading = false;
  bool writing = false;
  bool gone = false;
  std::chrono::milliseconds writeStall;
};

}  // namespace quorvex
