// Many telnet callers at once against a running listener: each makes a whole scripted visit
// (menu, two bulletins, N through every bulletin, Q). Reports the visits completed, the
// proportional memory (PSS) of every node while all callers are connected, and the time
// from a keystroke to its echo with every caller connected.
//
// Usage: telnet_load PORT LISTENER_PID CALLERS
#include <chrono>
#include <optional>
#include <string>

#include "load_run.h"
#include "telnet_caller.h"

using namespace quorvex::testing;

namespace {

/// One caller's whole visit over telnet.
bool visit(Shared& shared, int index, int callers, bool& arrived) {
  TelnetCaller client(connectLoopback(shared.port));
  if (client.fd < 0) return failedAt("connect");
  return scriptedVisit(client, shared, index, callers, arrived);
}

}  // namespace

int main(int argc, char** argv) {
  return runLoad(argc, argv, "telnet_load", visit);
}
