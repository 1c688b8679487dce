// A caller in a browser as the load benches script it: the terminal's text as it arrives
// over the WebSocket.
#pragma once

#include <optional>
#include <string>

#include "support/web_client.h"

struct WebCaller {
  /// Takes the next message; false when the call closed or nothing came in time.
  bool pump() {
    std::optional<std::string> message = socket.receive();
    if (!message) return false;
    if (!message->empty() && (*message)[0] == 0) data += message->substr(1);
    return true;
  }
  /// Waits until text comes after what earlier waits matched.
  bool waitFor(const std::string& text) {
    for (;;) {
      size_t at = data.find(text, matched);
      if (at != std::string::npos) {
        matched = at + text.size();
        return true;
      }
      if (!pump()) return false;
    }
  }
  bool sendKeys(const std::string& keys) { return socket.send(keys); }
  /// True when the board closes the call.
  bool waitForClose() {
    while (pump()) {
    }
    return socket.closed();
  }
  /// Opens the call as the index-th browser: each from a loopback address of its own, as
  /// browsers of different people are, so none meets one address's share of page loads.
  bool open(int port, int index) {
    socket.sourceAddress =
        "127.1." + std::to_string(index / 250) + "." + std::to_string(index % 250 + 1);
    const std::string host = "127.0.0.1:" + std::to_string(port);
    return socket.open(port, host, "http://" + host);
  }

  quorvex::testing::TestWebSocket socket;
  std::string data;
  size_t matched = 0;
};
