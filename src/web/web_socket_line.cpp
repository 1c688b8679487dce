#include "web/web_socket_line.h"

#include <algorithm>
#include <array>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include "web/socket_progress.h"
#include "web/web_frames.h"
#include "web/web_socket_impl.h"

namespace quorvex {

using namespace web_detail;

namespace {

/// Starts reading the caller's next message into received.
void startRead(WebSocketLine::Impl& s) {
  s.reading = true;
  s.with([&s](auto& ws) {
    ws.async_read(s.incoming, [&s](beast::error_code error, std::size_t) {
      s.reading = false;
      if (error) {
        s.gone = true;  // closed by the page, broken, or a message over the limit
        return;
      }
      s.received += beast::buffers_to_string(s.incoming.data());
      s.incoming.consume(s.incoming.size());
    });
  });
}

/// Drops the connection at once and lets every pending operation finish as cancelled.
void abandon(WebSocketLine::Impl& s) {
  s.gone = true;
  beast::error_code ignored;
  s.socket().close(ignored);
  drain(s.io, [&] { return !s.reading && !s.writing; });
}

}  // namespace

WebSocketLine::WebSocketLine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebSocketLine::~WebSocketLine() {
  abandon(*impl_);
}

ReadStatus WebSocketLine::read(std::string& into, Deadline deadline) {
  Impl& s = *impl_;
  while (s.received.empty() && !s.gone) {
    if (!s.reading) startRead(s);
    if (!runOne(s.io, deadline)) break;
  }
  if (!s.received.empty()) {
    into += s.received;
    s.received.clear();
    return ReadStatus::Data;
  }
  return s.gone ? ReadStatus::Closed : ReadStatus::Timeout;
}

bool WebSocketLine::write(std::string_view bytes) {
  static constexpr char head = kTerminalFrame;
  return send(std::string_view(&head, 1), bytes, nullptr);
}

bool WebSocketLine::sendDownload(std::string_view name, std::string_view bytes,
                                 const volatile sig_atomic_t* stop) {
  std::optional<std::string> head = fileFrameHead(name);
  return head && send(*head, bytes, stop);
}

bool WebSocketLine::send(std::string_view head, std::string_view bytes,
                         const volatile sig_atomic_t* stop) {
  Impl& s = *impl_;
  if (s.gone) return false;
  std::array<asio::const_buffer, 2> message{asio::buffer(head.data(), head.size()),
                                            asio::buffer(bytes.data(), bytes.size())};
  beast::error_code result;
  s.writing = true;
  s.with([&](auto& ws) {
    ws.async_write(message, [&](beast::error_code error, std::size_t) {
      result = error;
      s.writing = false;
    });
  });
  // A caller whose page stopped reading must not hold the node, but a slow one that still
  // takes bytes (a long download over a thin link) keeps going: progress is the caller
  // acknowledging more bytes.
  const int fd = s.progressSocket();
  Deadline lastProgress = Clock::now();
  std::uint64_t lastAcknowledged = bytesAcknowledged(fd);
  const auto slice = std::min<Clock::duration>(s.writeStall, std::chrono::seconds(1));
  while (!runUntil(
      s.io, [&] { return !s.writing; }, Clock::now() + slice)) {
    if (stop != nullptr && *stop) {
      abandon(s);
      break;
    }
    std::uint64_t acknowledged = bytesAcknowledged(fd);
    if (acknowledged != lastAcknowledged) {
      lastAcknowledged = acknowledged;
      lastProgress = Clock::now();
    } else if (Clock::now() - lastProgress >= s.writeStall) {
      abandon(s);
      break;
    }
  }
  if (result) s.gone = true;
  return !s.gone;
}

bool WebSocketLine::hungUp() const {
  return impl_->gone;
}

void WebSocketLine::close() {
  Impl& s = *impl_;
  if (s.gone) return;
  completeOrClose(s.io, s.socket(), Clock::now() + std::chrono::seconds(2), [&](auto done) {
    s.with([&](auto& ws) { ws.async_close(beast::websocket::close_code::normal, done); });
  });
  abandon(s);
}

}  // namespace quorvex
