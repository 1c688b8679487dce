/*
 * Answers a single HTTP request on a connected socket and closes it, running each asynchronous
 * step to its end on a private io_context. Reading and writing each get their own headTimeout, so
 * an exchange may take nearly twice that.
 */
#include "web/text_page.h"

#include <unistd.h>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "web/asio_socket.h"

namespace quorvex {

using namespace web_detail;
namespace http = beast::http;

void serveTextPage(int fd, const TextPages& pages, std::chrono::milliseconds headTimeout) {
  asio::io_context io;
  tcp::socket socket(io);
  if (!adoptSocket(socket, fd)) {
    // The socket did not take fd, so it is closed here; afterwards the socket owns it.
    close(fd);
    return;
  }
  beast::flat_buffer buffer;
  http::request_parser<http::empty_body> parser;
  parser.header_limit(8192);
  Completion read = completeOrClose(io, socket, Clock::now() + headTimeout, [&](auto done) {
    http::async_read_header(socket, buffer, parser, done);
  });
  // A late, broken or oversized head gets no reply.
  if (!read.inTime || read.error) return;  // the socket closes with it
  const auto& request = parser.get();
  std::optional<std::string> page;
  if (request.method() == http::verb::get) {
    std::string_view target(request.target().data(), request.target().size());
    // "/metrics?x=1" is looked up as "/metrics"; without a '?', find gives npos and the whole
    // target stays.
    page = pages(target.substr(0, target.find('?')));
  }
  http::response<http::string_body> response(page ? http::status::ok : http::status::not_found,
                                             request.version());
  response.set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
  response.keep_alive(false);
  response.body() = page.value_or("not found\n");
  // Sets Content-Length from the body, so the body must be filled first.
  response.prepare_payload();
  Completion written = completeOrClose(io, socket, Clock::now() + headTimeout, [&](auto done) {
    http::async_write(socket, response, done);
  });
  if (!written.inTime) return;
  beast::error_code error;
  socket.shutdown(tcp::socket::shutdown_both, error);
  socket.close(error);
}

}  // namespace quorvex
