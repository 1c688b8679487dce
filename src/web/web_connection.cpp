#include "web/web_connection.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <optional>
#include <string>

#include "web/asio_socket.h"
#include "web/caller_address.h"
#include "web/security_headers.h"
#include "web/web_assets.h"
#include "web/web_origin.h"
#include "web/web_socket_impl.h"
#include "web/web_tls.h"

namespace quorvex {

using namespace web_detail;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace {

using Request = http::request<http::empty_body>;
using Response = http::response<http::string_body>;

constexpr std::string_view kWebSocketPath = "/ws";

// Empty when the socket has no peer any more, for instance after a reset; the overload taking an
// error code keeps that from throwing.
std::string peerAddress(const tcp::socket& socket) {
  beast::error_code error;
  tcp::endpoint peer = socket.remote_endpoint(error);
  return error ? std::string() : normalAddress(peer.address().to_string());
}

/// The request's path without its query.
std::string_view pathOf(const Request& request) {
  std::string_view target(request.target().data(), request.target().size());
  // Without a '?' find gives npos and the whole target stays; "/app.js?v=2" gives "/app.js". The
  // view points into request and must not outlive it.
  return target.substr(0, target.find('?'));
}

std::string_view hostOf(const Request& request) {
  auto host = request[http::field::host];
  return {host.data(), host.size()};
}

/// Every X-Forwarded-For header's addresses, in order.
std::string forwardedFor(const Request& request) {
  std::string all;
  auto [first, last] = request.equal_range("X-Forwarded-For");
  for (auto it = first; it != last; ++it) {
    // Repeated headers count as one list in HTTP: "a" and "b, c" become "a,b, c".
    if (!all.empty()) all += ',';
    all.append(it->value().data(), it->value().size());
  }
  return all;
}

Response makeResponse(http::status status, unsigned version, std::string_view host,
                      std::string_view type, std::string body, bool tls) {
  Response response(status, version);
  std::string contentType(type);
  // "text/javascript" becomes "text/javascript; charset=utf-8", while "image/png" stays as it is.
  if (type.substr(0, 5) == "text/") contentType += "; charset=utf-8";
  response.set(http::field::content_type, contentType);
  response.set(http::field::cache_control, "no-cache");
  for (const auto& [name, value] : securityHeaders(host, tls)) response.set(name, value);
  response.body() = std::move(body);
  // Sets Content-Length from the body as it is now, so it has to follow the assignment above.
  response.prepare_payload();
  return response;
}

Response errorResponse(http::status status, unsigned version, std::string_view host, bool tls) {
  std::string reason(http::obsolete_reason(status));
  Response response = makeResponse(status, version, host, "text/plain", reason + "\n", tls);
  response.keep_alive(false);
  return response;
}

/// The answer to a request for a file: the fixed file, or 404; GET and HEAD only.
Response fileResponse(const Request& request, const WebConfig& config) {
  std::string_view host = hostOf(request);
  const bool tls = config.tls != nullptr;
  if (request.method() != http::verb::get && request.method() != http::verb::head) {
    Response response =
        errorResponse(http::status::method_not_allowed, request.version(), host, tls);
    response.set(http::field::allow, "GET, HEAD");
    return response;
  }
  const WebAsset* asset = findWebAsset(pathOf(request));
  if (!asset) {
    Response response = makeResponse(http::status::not_found, request.version(), host, "text/plain",
                                     "Not Found\n", tls);
    // A missing file does not end the connection, unlike the answers of errorResponse: the browser
    // may go on to its next request.
    response.keep_alive(request.keep_alive());
    return response;
  }
  // The name is filled in only for the page at "/"; other files go out byte for byte, even if they
  // contain the mark.
  std::string body = asset->path == "/" ? withBoardName(asset->bytes, config.boardName)
                                        : std::string(asset->bytes);
  Response response =
      makeResponse(http::status::ok, request.version(), host, asset->type, std::move(body), tls);
  response.keep_alive(request.keep_alive());
  if (request.method() == http::verb::head) response.body().clear();  // the length stays
  return response;
}

/// Sends response within the file stall bound; false when the browser is gone or too slow.
bool sendResponse(asio::io_context& io, tcp::socket& socket, Response& response,
                  const WebConfig& config) {
  // The serializer refers to response and keeps the position of the write, so both must live until
  // the write has ended.
  http::serializer<false, http::string_body> serializer(response);
  Completion sent =
      completeOrClose(io, socket, Clock::now() + config.fileWriteStall,
                      [&](auto done) { http::async_write(socket, serializer, done); });
  return sent.inTime && !sent.error;
}

// TimedOut and Closed end the connection without an answer; TooLarge and Malformed are answered
// with 431 and 400.
enum class HeadResult { Complete, TimedOut, Closed, TooLarge, Malformed };

/// Reads one request head into parser within timeout.
HeadResult readHead(asio::io_context& io, tcp::socket& socket, beast::flat_buffer& buffer,
                    http::request_parser<http::empty_body>& parser,
                    std::chrono::milliseconds timeout) {
  Completion read = completeOrClose(io, socket, Clock::now() + timeout, [&](auto done) {
    http::async_read_header(socket, buffer, parser, done);
  });
  // Asked before the error, so that whatever error the cut-off read reports is not taken for a
  // peer that closed.
  if (!read.inTime) return HeadResult::TimedOut;
  const beast::error_code& result = read.error;
  if (!result) return HeadResult::Complete;
  if (result == http::error::header_limit || result == http::error::buffer_overflow) {
    return HeadResult::TooLarge;
  }
  // Beast's HTTP errors share one category, and bad_target merely serves to get at it. The
  // category also holds end_of_stream and partial_message, which mean that the connection ended,
  // so they are sorted out below.
  bool parseError = result.category() == http::make_error_code(http::error::bad_target).category();
  if (!parseError || result == http::error::end_of_stream ||
      result == http::error::partial_message) {
    return HeadResult::Closed;  // the peer closed or the socket failed
  }
  return HeadResult::Malformed;
}

/// The WebSocket caller after the handshake: a node and its visit, or the refusal.
WebOutcome callOnNode(WebSocketLine& line, const WebCaller& caller, const WebHandlers& handlers) {
  // Without a grant handler the default NodeGrant has node 0, so the caller is turned away with no
  // text.
  NodeGrant grant = handlers.grant ? handlers.grant(caller) : NodeGrant{};
  if (grant.node <= 0) {
    if (!grant.refusal.empty()) line.write(grant.refusal);
    line.close();
    return WebOutcome::Busy;
  }
  if (handlers.visit) handlers.visit(line, caller, grant.node);
  line.close();
  return WebOutcome::Visited;
}

/// Turns the connection into a WebSocket caller, if the page asking is the board's own.
WebOutcome upgrade(asio::io_context& io, tcp::socket socket, const Request& request,
                   const std::string& peer, const WebConfig& config, const WebHandlers& handlers,
                   int progressFd) {
  std::string_view host = hostOf(request);
  const bool tls = config.tls != nullptr;
  // The outcome is the same whether or not the browser received the answer.
  auto refuse = [&](http::status status, WebOutcome outcome) {
    Response response = errorResponse(status, request.version(), host, tls);
    sendResponse(io, socket, response, config);
    return outcome;
  };
  // The two checks, path and then origin, come before the socket is moved away, because refuse
  // still writes through it.
  if (pathOf(request) != kWebSocketPath)
    return refuse(http::status::not_found, WebOutcome::BadRequest);
  auto origin = request[http::field::origin];
  if (!originAllowed({origin.data(), origin.size()}, host, config.origin)) {
    return refuse(http::status::forbidden, WebOutcome::Refused);
  }

  WebCaller caller{callerAddress(peer, forwardedFor(request), config.trustedProxies)};
  // From here on socket is empty and refuse must not be called; errors are reported by the outcome
  // alone.
  auto impl =
      std::make_unique<WebSocketLine::Impl>(io, std::move(socket), config.writeStall, progressFd);
  // The decorator is stored in the stream, so it holds its own copy of the host instead of a view
  // into the request. It must be set before async_accept, which builds the answer it adds the
  // headers to.
  std::string policyHost(host);
  impl->with([&](auto& ws) {
    ws.set_option(
        websocket::stream_base::decorator([policyHost, tls](websocket::response_type& response) {
          for (const auto& [name, value] : securityHeaders(policyHost, tls))
            response.set(name, value);
        }));
    ws.read_message_max(config.messageLimit);
    // Outgoing messages are binary frames: a text frame has to be valid UTF-8, which a caller's
    // terminal bytes need not be.
    ws.binary(true);
  });
  // The head has already been read from the socket, so the parsed request is handed to
  // async_accept instead of being read again.
  Completion accepted = completeOrClose(
      io, impl->socket(), Clock::now() + config.headTimeout,
      [&](auto done) { impl->with([&](auto& ws) { ws.async_accept(request, done); }); });
  WebSocketLine line(std::move(impl));
  if (!accepted.inTime) return WebOutcome::TimedOut;
  if (accepted.error) return WebOutcome::BadRequest;
  return callOnNode(line, caller, handlers);
}

/// Serves requests on socket, the connection's own or the plain end of its TLS relay, until
/// the browser is done or the call ends; buffer holds what arrived before, and the first
/// head must have come by firstHeadBy. progressFd: see WebSocketLine::Impl.
WebOutcome serveRequests(asio::io_context& io, tcp::socket& socket, beast::flat_buffer& buffer,
                         const std::string& peer, const WebConfig& config,
                         const WebHandlers& handlers, Deadline firstHeadBy, int progressFd = -1) {
  const bool tls = config.tls != nullptr;
  for (int served = 0; served < config.requestsPerConnection; ++served) {
    http::request_parser<http::empty_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(config.headLimit));
    auto firstHeadLeft =
        std::max(std::chrono::milliseconds(1),
                 std::chrono::ceil<std::chrono::milliseconds>(firstHeadBy - Clock::now()));
    HeadResult head =
        readHead(io, socket, buffer, parser, served ? config.keepAliveIdle : firstHeadLeft);
    if (served == 0 && head == HeadResult::Complete && handlers.headCame) handlers.headCame();
    // A kept-alive connection that goes quiet or closes after its files is simply done.
    if (head == HeadResult::TimedOut) return served ? WebOutcome::Served : WebOutcome::TimedOut;
    if (head == HeadResult::Closed) return served ? WebOutcome::Served : WebOutcome::Gone;
    if (head != HeadResult::Complete) {
      Response response =
          errorResponse(head == HeadResult::TooLarge ? http::status::request_header_fields_too_large
                                                     : http::status::bad_request,
                        11, "", tls);
      sendResponse(io, socket, response, config);
      return WebOutcome::BadRequest;
    }
    Request& request = parser.get();
    if (!parser.is_done()) {  // a body: no request to these files has one
      Response response =
          errorResponse(http::status::bad_request, request.version(), hostOf(request), tls);
      sendResponse(io, socket, response, config);
      return WebOutcome::BadRequest;
    }
    if (websocket::is_upgrade(request)) {
      return upgrade(io, std::move(socket), request, peer, config, handlers, progressFd);
    }
    Response response = fileResponse(request, config);
    // The browser is told the last one is the last, rather than finding the connection gone.
    if (served + 1 == config.requestsPerConnection) response.keep_alive(false);
    if (!sendResponse(io, socket, response, config)) return WebOutcome::Served;
    if (!response.keep_alive()) {
      return response.result() == http::status::method_not_allowed ? WebOutcome::BadRequest
                                                                   : WebOutcome::Served;
    }
  }
  return WebOutcome::Served;
}

/// The browser's requests over TLS: the handshake, then everything through the plug-in's
/// relay to a plain socket served as any other, watching fd for progress.
WebOutcome serveOverTls(asio::io_context& io, tcp::socket& socket, const std::string& peer,
                        const WebArrival& arrival, const WebConfig& config,
                        const WebHandlers& handlers) {
  // The handshake and the first request head together within the bound.
  const Deadline firstHeadBy = Clock::now() + config.headTimeout;
  int fd = socket.release();
  // The relay shuts fd when done; this copy only watches it.
  int progressFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  int plain = -1;
  std::unique_ptr<TlsSession> session =
      config.tls->server->accept(fd, arrival.early, config.headTimeout, config.writeStall, plain);
  WebOutcome outcome = WebOutcome::BadRequest;
  if (session) {
    tcp::socket relayed(io);
    if (adoptSocket(relayed, plain)) {
      beast::flat_buffer buffer;
      outcome = serveRequests(io, relayed, buffer, peer, config, handlers, firstHeadBy, progressFd);
    } else {
      ::close(plain);
    }
  }
  session.reset();  // the relay sees the plain end closed and ends the TLS
  if (progressFd >= 0) ::close(progressFd);
  return outcome;
}

}  // namespace

// The switch has no default, so a compiler can warn when a new outcome has no word.
const char* webOutcomeName(WebOutcome outcome) {
  switch (outcome) {
    case WebOutcome::Gone:
      return "gone";
    case WebOutcome::Served:
      return "served";
    case WebOutcome::TimedOut:
      return "timeout";
    case WebOutcome::BadRequest:
      return "bad-request";
    case WebOutcome::Refused:
      return "refused";
    case WebOutcome::Busy:
      return "busy";
    case WebOutcome::Visited:
      return "visited";
  }
  return "unknown";
}

WebOutcome serveWebConnection(int fd, const WebConfig& config, const WebHandlers& handlers,
                              const WebArrival& arrival) {
  asio::io_context io;
  tcp::socket socket(io);
  if (!adoptSocket(socket, fd)) {
    ::close(fd);
    return WebOutcome::Gone;
  }
  const std::string peer = arrival.peer.empty() ? peerAddress(socket) : arrival.peer;
  if (config.tls) return serveOverTls(io, socket, peer, arrival, config, handlers);
  beast::flat_buffer buffer;
  if (!arrival.early.empty()) {
    buffer.commit(
        asio::buffer_copy(buffer.prepare(arrival.early.size()), asio::buffer(arrival.early)));
  }
  return serveRequests(io, socket, buffer, peer, config, handlers,
                       Clock::now() + config.headTimeout);
}

}  // namespace quorvex
