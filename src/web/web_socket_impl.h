// Inside the web form: the Beast stream behind a WebSocketLine. Only src/web includes this.
#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <string>

#include "line/line.h"
#include "web/asio_socket.h"
#include "web/web_socket_line.h"

namespace quorvex {

namespace web_detail {
using PlainWebSocket = beast::websocket::stream<tcp::socket>;
}  // namespace web_detail

struct WebSocketLine::Impl {
  /// Over the connection's socket, or over the plain end of its TLS relay; progressFd is the
  /// TCP socket whose acknowledged bytes show a write getting through (-1: the stream's own).
  Impl(web_detail::asio::io_context& context, web_detail::tcp::socket stream,
       std::chrono::milliseconds stall, int progressFd = -1)
      : io(context), ws(std::move(stream)), progressFd(progressFd), writeStall(stall) {}

  /// Calls use with the WebSocket.
  template <class Use>
  decltype(auto) with(Use&& use) {
    return use(ws);
  }
  /// The socket under the WebSocket.
  web_detail::tcp::socket& socket() { return web_detail::beast::get_lowest_layer(ws); }
  /// The socket whose acknowledged bytes count as progress.
  int progressSocket() { return progressFd >= 0 ? progressFd : socket().native_handle(); }

  web_detail::asio::io_context& io;
  web_detail::PlainWebSocket ws;
  int progressFd;
  web_detail::beast::flat_buffer incoming;
  std::string received;  // arrived, not yet read by the host
  bool reading = false;
  bool writing = false;
  bool gone = false;
  std::chrono::milliseconds writeStall;
};

}  // namespace quorvex
