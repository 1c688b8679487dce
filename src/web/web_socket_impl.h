// Inside the web form: the Beast stream behind a WebSocketLine, and the one way this code
// waits for Asio with a deadline. Only src/web includes this.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <string>
#include <variant>

#include "line/line.h"
#include "web/web_socket_line.h"

namespace quorvex {

namespace web_detail {
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using TlsStream = beast::ssl_stream<tcp::socket>;
using PlainWebSocket = beast::websocket::stream<tcp::socket>;
using TlsWebSocket = beast::websocket::stream<TlsStream>;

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
  /// Over the plain socket, or over TLS: stream is a tcp::socket or a TlsStream.
  template <class Stream>
  Impl(web_detail::asio::io_context& context, Stream stream, std::chrono::milliseconds stall)
      : io(context),
        ws(std::in_place_type<web_detail::beast::websocket::stream<Stream>>, std::move(stream)),
        writeStall(stall) {}

  /// Calls use with the WebSocket, whichever stream it runs over.
  template <class Use>
  decltype(auto) with(Use&& use) {
    return std::visit(std::forward<Use>(use), ws);
  }
  /// The connection's socket under any TLS.
  web_detail::tcp::socket& socket() {
    return with([](auto& stream) -> web_detail::tcp::socket& {
      return web_detail::beast::get_lowest_layer(stream);
    });
  }

  web_detail::asio::io_context& io;
  std::variant<web_detail::PlainWebSocket, web_detail::TlsWebSocket> ws;
  web_detail::beast::flat_buffer incoming;
  std::string received;  // arrived, not yet read by the host
  bool reading = false;
  bool writing = false;
  bool gone = false;
  std::chrono::milliseconds writeStall;
};

}  // namespace quorvex
