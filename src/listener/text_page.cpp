#include "listener/text_page.h"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/beast/http.hpp>

#include "web/web_socket_impl.h"

namespace quorvex {

using namespace web_detail;
namespace http = beast::http;

void serveTextPage(int fd, const TextPages& pages, std::chrono::milliseconds headTimeout) {
  asio::io_context io;
  beast::error_code error;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  tcp::socket socket(io);
  socket.assign(address.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), fd, error);
  if (error) {
    close(fd);
    return;
  }
  beast::flat_buffer buffer;
  http::request_parser<http::empty_body> parser;
  parser.header_limit(8192);
  bool done = false;
  beast::error_code result;
  http::async_read_header(socket, buffer, parser, [&](beast::error_code e, std::size_t) {
    result = e;
    done = true;
  });
  if (!runUntil(
          io, [&] { return done; }, Clock::now() + headTimeout) ||
      result) {
    socket.close(error);
    drain(io, [&] { return done; });
    return;
  }
  const auto& request = parser.get();
  std::optional<std::string> page;
  if (request.method() == http::verb::get) {
    std::string_view target(request.target().data(), request.target().size());
    page = pages(target.substr(0, target.find('?')));
  }
  http::response<http::string_body> response(page ? http::status::ok : http::status::not_found,
                                             request.version());
  response.set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
  response.keep_alive(false);
  response.body() = page.value_or("not found\n");
  response.prepare_payload();
  bool written = false;
  http::async_write(socket, response, [&](beast::error_code, std::size_t) { written = true; });
  if (!runUntil(
          io, [&] { return written; }, Clock::now() + headTimeout)) {
    socket.close(error);
    drain(io, [&] { return written; });
    return;
  }
  socket.shutdown(tcp::socket::shutdown_both, error);
  socket.close(error);
}

}  // namespace quorvex
