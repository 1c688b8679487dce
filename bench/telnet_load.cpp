// Many telnet callers at once against a running listener: each makes a whole scripted visit
// (menu, two bulletins, N through every bulletin, Q). Reports the visits completed, the
// proportional memory (PSS) of every node while all callers are connected, and the time
// from a keystroke to its echo with every caller connected.
//
// Usage: telnet_load PORT LISTENER_PID CALLERS
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "load_run.h"
#include "support/telnet_client.h"

using namespace quorvex::testing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kMenuPrompt[] = "uit: ";  // the end of the menu and reader prompts

/// Waits for whichever of two texts comes first after what earlier waits matched.
bool waitForEither(TelnetClient& client, const std::string& one, const std::string& other) {
  auto until = Clock::now() + std::chrono::seconds(60);
  for (;;) {
    size_t a = client.data.find(one, client.matched);
    size_t b = client.data.find(other, client.matched);
    if (a != std::string::npos || b != std::string::npos) {
      client.matched = a < b ? a + one.size() : b + other.size();
      return true;
    }
    if (Clock::now() > until || !client.pump(std::chrono::milliseconds(500))) return false;
  }
}

/// One caller's whole visit; false when any step did not come within its bound.
bool visit(Shared& shared, int index, int callers, bool& arrived) {
  auto failed = [](const char* step) {
    if (std::getenv("LOAD_DEBUG")) std::fprintf(stderr, "failed at %s\n", step);
    return false;
  };
  TelnetClient client(connectLoopback(shared.port));
  if (client.fd < 0) return false;
  if (!client.waitFor("\x1b[6n") || !client.sendKeys("\x1b[25;80R")) return false;
  if (!client.waitFor(kMenuPrompt, std::chrono::seconds(60))) return false;
  arrived = true;
  shared.connected.arriveAndWait();
  // With every caller connected, keystrokes and their echoes: callers type one after
  // another over a second, as people do, rather than all in the same microsecond.
  std::this_thread::sleep_for(std::chrono::microseconds(1000000LL * index / callers));
  for (auto [key, echo] : {std::pair{"1", "1"}, {"\x7f", "\b \b"}, {"1", "1"}}) {
    client.matched = client.data.size();  // the echo, not a digit of the prompt's colour
    auto typed = Clock::now();
    if (!client.sendKeys(key) || !client.waitFor(echo)) return failed("echo");
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - typed).count();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.echoMs.push_back(ms);
  }
  shared.measured.arriveAndWait();
  auto step = [&](const char* keys, const char* shown) {
    return client.sendKeys(keys) && client.waitFor(shown, std::chrono::seconds(60));
  };
  // Bulletin 1 (typed above), then 2, each ending at "Press [Enter] to continue".
  if (!step("\r", "to continue") || !step("\r", kMenuPrompt)) return failed("bulletin 1");
  if (!step("2\r", "to continue") || !step("\r", kMenuPrompt)) return failed("bulletin 2");
  // N: every bulletin is new to a caller who never called; each ends at the reader's prompt.
  // N: every bulletin is new to a caller who never called; Enter goes on at each reader
  // prompt and each more prompt, until the menu's prompt (the one with Redraw) is back.
  if (!client.sendKeys("n\r")) return failed("N");
  for (int presses = 0;; ++presses) {
    size_t from = client.matched;
    if (presses > 40 || !waitForEither(client, kMenuPrompt, "-- More --")) return failed("N");
    bool menu = client.data.find("Redraw", from) != std::string::npos ||
                client.data.find("edraw", from) != std::string::npos;
    if (menu && client.data.compare(client.matched - 5, 5, kMenuPrompt) == 0) break;
    if (!client.sendKeys("\r")) return failed("N");
  }
  if (!client.sendKeys("q\r")) return false;
  return client.waitForClose(std::chrono::seconds(60));
}

}  // namespace

int main(int argc, char** argv) {
  return runLoad(argc, argv, "telnet_load", visit);
}
