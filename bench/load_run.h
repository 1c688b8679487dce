// The frame the load benches share: many callers at once against one listener, each a
// whole scripted visit, with the nodes' memory measured while all of them are connected
// and the keystroke echoes each visit times.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "percentile.h"

/// The clock every load figure is timed by.
using Clock = std::chrono::steady_clock;

struct Barrier {
  explicit Barrier(int count) : left(count) {}
  /// Waits until every caller has arrived (or five minutes have passed).
  void arriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex);
    if (--left == 0) {
      ready.notify_all();
      return;
    }
    ready.wait_for(lock, std::chrono::minutes(5), [&] { return left <= 0; });
  }
  std::mutex mutex;
  std::condition_variable ready;
  int left;
};

struct Shared {
  int port;
  Barrier connected;  // every caller at the menu: the nodes' memory is measured
  Barrier measured;   // every caller's keystrokes timed
  std::mutex mutex;
  std::vector<double> echoMs;
  std::atomic<int> completed{0};
};

/// One caller's whole visit: arrives at shared.connected once at the menu, then at
/// shared.measured; true when the visit completed. arrived tells whether it got that far.
using Visit = std::function<bool(Shared& shared, int index, int callers, bool& arrived)>;

/// Says which step of a visit failed, when LOAD_DEBUG is set; false.
inline bool failedAt(const char* step) {
  if (std::getenv("LOAD_DEBUG")) std::fprintf(stderr, "failed at %s\n", step);
  return false;
}

/// The end of the menu's and the reader's prompts.
inline constexpr char kPromptEnd[] = "uit: ";

/// Waits for whichever of two texts comes first after what earlier waits matched.
template <class Client>
bool waitForEither(Client& client, const std::string& one, const std::string& other) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    size_t a = client.data.find(one, client.matched);
    size_t b = client.data.find(other, client.matched);
    if (a != std::string::npos || b != std::string::npos) {
      client.matched = a < b ? a + one.size() : b + other.size();
      return true;
    }
    if (std::chrono::steady_clock::now() > until || !client.pump()) return false;
  }
}

/// The start of every load caller's visit once connected, whatever carries it: the colour
/// answer and the menu. Client has the board's text so far in data, the end of the last match
/// in matched, and waitFor(text), sendKeys(keys), pump() and waitForClose().
template <class Client>
bool reachMenu(Client& client) {
  if (!client.waitFor("\x1b[6n") || !client.sendKeys("\x1b[25;80R")) return failedAt("colour");
  if (!client.waitFor(kPromptEnd)) return failedAt("menu");
  return true;
}

/// Three keystrokes at the menu, each timed from the key to its echo into echoMs; leaves
/// "1" typed.
template <class Client>
bool timeEchoes(Client& client, std::vector<double>& echoMs) {
  for (auto [key, echo] : {std::pair{"1", "1"}, {"\x7f", "\b \b"}, {"1", "1"}}) {
    client.matched = client.data.size();  // the echo, not a digit of the prompt's colour
    auto typed = Clock::now();
    if (!client.sendKeys(key) || !client.waitFor(echo)) return failedAt("echo");
    echoMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - typed).count());
  }
  return true;
}

/// The rest of the visit after timeEchoes: bulletin 1 (typed), then 2, N through every
/// bulletin, Q.
template <class Client>
bool finishVisit(Client& client) {
  auto step = [&](const char* keys, const char* shown) {
    return client.sendKeys(keys) && client.waitFor(shown);
  };
  // Bulletin 1 (typed above), then 2, each ending at "Press [Enter] to continue".
  if (!step("\r", "to continue") || !step("\r", kPromptEnd)) return failedAt("bulletin 1");
  if (!step("2\r", "to continue") || !step("\r", kPromptEnd)) return failedAt("bulletin 2");
  // N: every bulletin is new to a caller who never called; Enter goes on at each reader
  // prompt and each more prompt, until the menu's prompt (the one with Redraw) is back.
  if (!client.sendKeys("n\r")) return failedAt("N");
  for (int presses = 0;; ++presses) {
    size_t from = client.matched;
    if (presses > 40 || !waitForEither(client, kPromptEnd, "-- More --")) return failedAt("N");
    bool menu = client.data.find("edraw", from) != std::string::npos;
    if (menu && client.data.compare(client.matched - 5, 5, kPromptEnd) == 0) break;
    if (!client.sendKeys("\r")) return failedAt("N");
  }
  return client.sendKeys("q\r") && client.waitForClose();
}

/// The visit every load caller makes once connected: the menu, three timed keystrokes with
/// every caller connected, then the rest of the visit.
template <class Client>
bool scriptedVisit(Client& client, Shared& shared, int index, int callers, bool& arrived) {
  if (!reachMenu(client)) return false;
  arrived = true;
  shared.connected.arriveAndWait();
  // Callers type one after another over a second, as people do, rather than all in the
  // same microsecond.
  std::this_thread::sleep_for(std::chrono::microseconds(1000000LL * index / callers));
  std::vector<double> echoMs;
  bool echoed = timeEchoes(client, echoMs);
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.echoMs.insert(shared.echoMs.end(), echoMs.begin(), echoMs.end());
  }
  shared.measured.arriveAndWait();
  return echoed && finishVisit(client);
}

/// The PSS of every node of the listener pid (its children but the SSH nodes' starter), in
/// KiB.
inline std::vector<long> nodePss(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  std::vector<long> pss;
  for (pid_t child; children >> child;) {
    std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == "quorvex-starter") continue;
    std::ifstream rollup("/proc/" + std::to_string(child) + "/smaps_rollup");
    for (std::string key; rollup >> key;) {
      if (key == "Pss:") {
        long kib = 0;
        rollup >> kib;
        pss.push_back(kib);
        break;
      }
    }
  }
  return pss;
}

/// The main of a load bench: PORT LISTENER_PID CALLERS; prints the figures, exit status 0
/// when every visit completed.
inline int runLoad(int argc, char** argv, const char* name, const Visit& visit) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PORT LISTENER_PID CALLERS\n", name);
    return 2;
  }
  int callers = std::atoi(argv[3]);
  pid_t listener = std::atoi(argv[2]);
  Shared shared{std::atoi(argv[1]), Barrier(callers + 1), Barrier(callers), {}, {}, {}};
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < callers; ++i) {
    threads.emplace_back([&, i] {
      bool arrived = false;
      if (visit(shared, i, callers, arrived)) ++shared.completed;
      if (!arrived) {
        shared.connected.arriveAndWait();
        shared.measured.arriveAndWait();
      }
    });
  }
  shared.connected.arriveAndWait();  // every caller is at the menu
  std::vector<long> pss = nodePss(listener);
  for (std::thread& thread : threads) thread.join();
  double wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::vector<double> pssValues(pss.begin(), pss.end());
  std::printf("callers            %d\n", callers);
  std::printf("visits completed   %d\n", shared.completed.load());
  std::printf("nodes measured     %zu\n", pss.size());
  std::printf("PSS per node       median %.0f KiB, max %.0f KiB\n", percentile(pssValues, 50),
              pss.empty() ? 0.0 : *std::max_element(pssValues.begin(), pssValues.end()));
  std::printf("echo               p50 %.2f ms, p99 %.2f ms (%zu keystrokes)\n",
              percentile(shared.echoMs, 50), percentile(shared.echoMs, 99), shared.echoMs.size());
  std::printf("wall time          %.1f s\n", wallSeconds);
  return shared.completed.load() == callers ? 0 : 1;
}
