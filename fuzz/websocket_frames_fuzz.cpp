// A browser connection's bytes: by default a sound WebSocket handshake followed by fuzzed
// frames, with the first byte's low bit set the whole request fuzzed. The server answers
// and ends on its own, every message it passes on within the message limit.
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "fuzz_targets.h"
#include "web/web_connection.h"

namespace quorvex::fuzz {
namespace {

constexpr char kHandshake[] =
    "GET /ws HTTP/1.1\r\n"
    "Host: board.example\r\n"
    "Origin: http://board.example\r\n"
    "Upgrade: websocket\r\n"
    "Connection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
    "Sec-WebSocket-Version: 13\r\n"
    "\r\n";

}  // namespace

void fuzzWebSocketFrames(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return;
  const bool wholeRequest = input[0] & 1;
  input.remove_prefix(1);
  const std::string sent =
      (wholeRequest ? std::string() : std::string(kHandshake)) + std::string(input);

  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  // The browser's side: everything at once, then the end of its sending; whatever the server
  // answers is read away so it never waits on a full socket.
  for (size_t at = 0; at < sent.size();) {
    ssize_t wrote = ::write(ends[1], sent.data() + at, sent.size() - at);
    if (wrote <= 0) break;
    at += static_cast<size_t>(wrote);
  }
  ::shutdown(ends[1], SHUT_WR);
  std::thread reader([fd = ends[1]] {
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
  });

  WebConfig config;
  config.headTimeout = std::chrono::milliseconds(2000);
  config.writeStall = std::chrono::milliseconds(2000);
  config.messageLimit = 4096;
  WebHandlers handlers;
  handlers.grant = [](const WebCaller&) { return NodeGrant{1, {}}; };
  handlers.visit = [&config](WebSocketLine& line, const WebCaller&, int) {
    for (;;) {
      std::string keys;
      ReadStatus status = line.read(keys, Clock::now() + std::chrono::seconds(2));
      if (status == ReadStatus::Closed) return;
      check(keys.size() <= config.messageLimit, "a message is within the limit");
      if (status == ReadStatus::Timeout) return;
    }
  };
  serveWebConnection(ends[0], config, handlers, WebArrival{"127.0.0.1", {}});
  reader.join();
  ::close(ends[1]);
}

}  // namespace quorvex::fuzz
