// Many browser callers at once against a running listener's web page, each a scripted
// WebSocket client making a whole visit (menu, two bulletins, N through every bulletin, Q).
// Reports the visits completed, the proportional memory (PSS) of every node while all
// callers are connected, and the time from a keystroke to its echo with every caller
// connected, as telnet_load does for telnet callers.
//
// Usage: web_load PORT LISTENER_PID CALLERS
#include "load_run.h"
#include "web_caller.h"

namespace {

/// One caller's whole visit in a browser.
bool visit(Shared& shared, int index, int callers, bool& arrived) {
  WebCaller client;
  if (!client.open(shared.port, index)) return failedAt("open");
  return scriptedVisit(client, shared, index, callers, arrived);
}

}  // namespace

int main(int argc, char** argv) {
  return runLoad(argc, argv, "web_load", visit);
}
