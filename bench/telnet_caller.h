// A caller over telnet as the load benches script it: the test client with the load's
// bounds, generous because thousands of callers share the machine.
#pragma once

#include <chrono>
#include <string>

#include "support/telnet_client.h"

struct TelnetCaller : quorvex::testing::TelnetClient {
  using TelnetClient::TelnetClient;
  /// Waits up to a minute until text comes after what earlier waits matched.
  bool waitFor(const std::string& text) {
    return TelnetClient::waitFor(text, std::chrono::seconds(60));
  }
  /// Takes what arrives within half a second; false when the call closed.
  bool pump() { return TelnetClient::pump(std::chrono::milliseconds(500)); }
  /// Waits up to a minute for the board to close the call.
  bool waitForClose() { return TelnetClient::waitForClose(std::chrono::seconds(60)); }
};
