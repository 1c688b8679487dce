// Many browser callers at once against a running listener's web page, each a scripted
// WebSocket client making a whole visit (menu, two bulletins, N through every bulletin, Q).
// Reports the visits completed, the proportional memory (PSS) of every node while all
// callers are connected, and the time from a keystroke to its echo with every caller
// connected, as telnet_load does for telnet callers.
//
// Usage: web_load PORT LISTENER_PID CALLERS
#include <chrono>
#include <optional>
#include <string>

#include "load_run.h"
#include "support/web_client.h"

using namespace quorvex::testing;

namespace {

/// A caller in a browser as a script: the terminal's text as it arrives over the WebSocket.
struct WebClient {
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

  TestWebSocket socket;
  std::string data;
  size_t matched = 0;
};

/// One caller's whole visit in a browser.
bool visit(Shared& shared, int index, int callers, bool& arrived) {
  WebClient client;
  const std::string host = "127.0.0.1:" + std::to_string(shared.port);
  if (!client.socket.open(shared.port, host, "http://" + host)) return failedAt("open");
  return scriptedVisit(client, shared, index, callers, arrived);
}

}  // namespace

int main(int argc, char** argv) {
  return runLoad(argc, argv, "web_load", visit);
}
