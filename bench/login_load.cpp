// Many callers logging in at once against a running listener with accounts: each logs in
// as one of the handles, makes a short visit (the menu, then Q) and hangs up. Prints the
// visits each handle made (for the caller's count check) and the time from connecting to
// the bulletins, hashing included.
//
// Usage: login_load PORT CALLERS HANDLES PASSWORD
//   Handles are named caller0 ... caller(HANDLES-1); the i-th caller uses caller(i % HANDLES).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "percentile.h"
#include "support/telnet_client.h"

using namespace quorvex::testing;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: login_load PORT CALLERS HANDLES PASSWORD\n");
    return 2;
  }
  int port = std::atoi(argv[1]), callers = std::atoi(argv[2]), handles = std::atoi(argv[3]);
  std::string password = argv[4];
  std::mutex mutex;
  std::map<std::string, int> visits;
  std::vector<double> loginMs;
  std::vector<std::thread> threads;
  auto start = Clock::now();
  for (int i = 0; i < callers; ++i) {
    threads.emplace_back([&, i] {
      std::string handle = "caller" + std::to_string(i % handles);
      auto connected = Clock::now();
      TelnetClient client(connectLoopback(port));
      if (client.fd < 0) return;
      auto bound = std::chrono::seconds(120);
      if (!client.waitFor("Handle", bound) || !client.sendKeys(handle + "\r")) return;
      if (!client.waitFor("Password", bound) || !client.sendKeys(password + "\r")) return;
      if (!client.waitFor("Press Enter", bound) || !client.sendKeys("\r")) return;
      if (!client.waitFor("Q)uit: ", bound)) return;
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - connected).count();
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++visits[handle];  // past the login: the visit counts however it ends
        loginMs.push_back(ms);
      }
      client.sendKeys("q\r");
      client.waitForClose(bound);
    });
  }
  for (std::thread& thread : threads) thread.join();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (auto& [handle, made] : visits) std::printf("visits %s %d\n", handle.c_str(), made);
  std::printf("logins %zu of %d\n", loginMs.size(), callers);
  std::printf("login time median %.0f ms, p99 %.0f ms\n", percentile(loginMs, 50),
              percentile(loginMs, 99));
  std::printf("wall time %.1f s\n", seconds);
  return 0;
}
