// The board at its full size in one run: TELNET telnet callers (all but one connecting in one
// burst, the last once every other is at the menu) and WEB browser callers, all connected at
// once, beside a bare fork-per-connection echo server
// (echo_floor) holding as many connections of its own (made by a process of the bench's own).
// Reports the visits completed, the nodes' PSS with every caller connected, how the burst reached
// the menu (the first thousand against the last), how long one more caller then takes to reach the
// menu, and the keystroke echo of the nodes against the floor server's, timed in the same moments.
//
// Usage: board_load TELNET_PORT WEB_PORT LISTENER_PID FLOOR_PORT TELNET WEB
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "load_run.h"
#include "telnet_caller.h"
#include "web_caller.h"

using namespace quorvex::testing;

namespace {

/// Telnet callers one thread drives: a thread each would take more threads than the
/// machine has process ids beside ten thousand nodes and the floor's children.
constexpr int kCallersPerThread = 10;
constexpr auto kBound = std::chrono::minutes(5);

struct Board {
  Board(int telnetThreads, int web)
      : started(telnetThreads + 1),
        connected(telnetThreads + web + 1),
        go(telnetThreads + web + 1),
        measured(telnetThreads + web + 1) {}
  int telnetPort = 0, webPort = 0, floorPort = 0;
  Barrier started;    // every thread is started: the burst starts
  Barrier connected;  // every caller is at the menu
  Barrier go;         // memory and the one more caller are measured: echoes are timed
  Barrier measured;   // every echo is timed
  std::mutex mutex;
  std::vector<double> telnetEcho, webEcho, floorEcho;
  std::vector<Clock::time_point> connectStarts, arrivals;
  std::atomic<int> completed{0};
};

/// One byte to the floor server and back, timed into echoMs; false when it is gone.
bool floorEcho(int fd, std::vector<double>& echoMs) {
  char byte = 'x';
  auto sent = Clock::now();
  if (send(fd, &byte, 1, MSG_NOSIGNAL) != 1 || recv(fd, &byte, 1, 0) != 1) return false;
  echoMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
  return true;
}

/// Brings every caller of a group to the menu at once, answering whichever the board speaks
/// to first; each caller's arrival time in arrived (none for one that failed).
void reachMenus(std::vector<std::unique_ptr<TelnetCaller>>& callers,
                std::vector<std::optional<Clock::time_point>>& arrived) {
  std::vector<int> stage(callers.size(), 0);  // 0 colour question, 1 menu, 2 there, -1 failed
  auto until = Clock::now() + kBound;
  for (size_t left = callers.size(); left > 0 && Clock::now() < until;) {
    std::vector<pollfd> watched;
    std::vector<size_t> which;
    for (size_t i = 0; i < callers.size(); ++i) {
      if (stage[i] == 0 || stage[i] == 1) {
        watched.push_back({callers[i]->fd, POLLIN, 0});
        which.push_back(i);
      }
    }
    if (poll(watched.data(), watched.size(), 1000) < 0) continue;
    for (size_t w = 0; w < watched.size(); ++w) {
      if (watched[w].revents == 0) continue;
      size_t i = which[w];
      TelnetCaller& caller = *callers[i];
      bool open = caller.TelnetClient::pump(std::chrono::milliseconds(0));
      if (stage[i] == 0) {
        size_t at = caller.data.find("\x1b[6n", caller.matched);
        if (at != std::string::npos) {
          caller.matched = at + 4;
          stage[i] = caller.sendKeys("\x1b[25;80R") ? 1 : -1;
        }
      }
      if (stage[i] == 1) {
        size_t at = caller.data.find(kPromptEnd, caller.matched);
        if (at != std::string::npos) {
          caller.matched = at + std::strlen(kPromptEnd);
          arrived[i] = Clock::now();
          stage[i] = 2;
        }
      }
      if (!open && stage[i] != 2) stage[i] = -1;
      if (stage[i] == 2 || stage[i] == -1) --left;
    }
  }
}

/// A group of telnet callers.
void telnetGroup(Board& board, int count) {
  board.started.arriveAndWait();
  std::vector<std::unique_ptr<TelnetCaller>> callers;
  std::vector<Clock::time_point> starts;
  for (int i = 0; i < count; ++i) {
    starts.push_back(Clock::now());
    callers.push_back(std::make_unique<TelnetCaller>(connectLoopback(board.telnetPort)));
  }
  std::vector<std::optional<Clock::time_point>> arrived(callers.size());
  reachMenus(callers, arrived);
  {
    std::lock_guard<std::mutex> lock(board.mutex);
    board.connectStarts.insert(board.connectStarts.end(), starts.begin(), starts.end());
    for (const auto& at : arrived) {
      if (at) board.arrivals.push_back(*at);
    }
  }
  board.connected.arriveAndWait();
  board.go.arriveAndWait();
  std::vector<double> telnetEcho;
  std::vector<bool> echoed(callers.size(), false);
  for (size_t i = 0; i < callers.size(); ++i) {
    if (arrived[i]) echoed[i] = timeEchoes(*callers[i], telnetEcho);
  }
  {
    std::lock_guard<std::mutex> lock(board.mutex);
    board.telnetEcho.insert(board.telnetEcho.end(), telnetEcho.begin(), telnetEcho.end());
  }
  board.measured.arriveAndWait();
  for (size_t i = 0; i < callers.size(); ++i) {
    if (echoed[i] && finishVisit(*callers[i])) ++board.completed;
  }
}

/// The floor server's callers, in a process of their own: one process cannot hold the open
/// files of both. Connects count callers to port, writes a byte to ready once they are all
/// connected, times three echoes of each when a byte comes on go, writes the timings (a count,
/// then the milliseconds) to results, and hangs up all when go closes.
void floorCallers(int port, int count, int ready, int go, int results) {
  const int threads = (count + kCallersPerThread - 1) / kCallersPerThread;
  Barrier connected(threads + 1), start(threads + 1), timed(threads + 1), end(threads + 1);
  std::mutex mutex;
  std::vector<double> echoMs;
  std::vector<std::thread> group;
  for (int t = 0; t < threads; ++t) {
    int mine = std::min(kCallersPerThread, count - t * kCallersPerThread);
    group.emplace_back([&, mine] {
      std::vector<int> fds;
      for (int i = 0; i < mine; ++i) fds.push_back(connectLoopback(port));
      connected.arriveAndWait();
      start.arriveAndWait();
      std::vector<double> mineMs;
      for (int fd : fds) {
        for (int k = 0; k < 3 && fd >= 0 && floorEcho(fd, mineMs); ++k) {
        }
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        echoMs.insert(echoMs.end(), mineMs.begin(), mineMs.end());
      }
      timed.arriveAndWait();
      end.arriveAndWait();
      for (int fd : fds) close(fd);
    });
  }
  connected.arriveAndWait();
  char byte = 'r';
  [[maybe_unused]] ssize_t ignored = write(ready, &byte, 1);
  if (read(go, &byte, 1) == 1) {
    start.arriveAndWait();
    timed.arriveAndWait();
    size_t n = echoMs.size();
    ignored = write(results, &n, sizeof n);
    for (size_t at = 0; at < n * sizeof(double);) {
      ssize_t sent = write(results, reinterpret_cast<const char*>(echoMs.data()) + at,
                           n * sizeof(double) - at);
      if (sent <= 0) break;
      at += static_cast<size_t>(sent);
    }
    while (read(go, &byte, 1) > 0) {
    }
  } else {
    start.arriveAndWait();
    timed.arriveAndWait();
  }
  end.arriveAndWait();
  for (std::thread& thread : group) thread.join();
}

/// Reads what floorCallers wrote to results.
std::vector<double> floorTimings(int results) {
  size_t n = 0;
  if (read(results, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) return {};
  std::vector<double> echoMs(n);
  for (size_t at = 0; at < n * sizeof(double);) {
    ssize_t got =
        read(results, reinterpret_cast<char*>(echoMs.data()) + at, n * sizeof(double) - at);
    if (got <= 0) return {};
    at += static_cast<size_t>(got);
  }
  return echoMs;
}

/// One browser caller's whole visit, at the barriers the telnet callers keep.
void webCaller(Board& board, int index) {
  WebCaller caller;
  bool there = caller.open(board.webPort, index) && reachMenu(caller);
  board.connected.arriveAndWait();
  board.go.arriveAndWait();
  std::vector<double> echoMs;
  bool echoed = there && timeEchoes(caller, echoMs);
  {
    std::lock_guard<std::mutex> lock(board.mutex);
    board.webEcho.insert(board.webEcho.end(), echoMs.begin(), echoMs.end());
  }
  board.measured.arriveAndWait();
  if (echoed && finishVisit(caller)) ++board.completed;
}

double inSeconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr,
                 "usage: board_load TELNET_PORT WEB_PORT LISTENER_PID FLOOR_PORT TELNET WEB\n");
    return 2;
  }
  const int telnet = std::atoi(argv[5]), web = std::atoi(argv[6]);
  const pid_t listener = std::atoi(argv[3]);
  // The last telnet caller is the one more, once every other is at the menu.
  const int burst = telnet - 1;
  const int telnetThreads = (burst + kCallersPerThread - 1) / kCallersPerThread;
  Board board(telnetThreads, web);
  board.telnetPort = std::atoi(argv[1]);
  board.webPort = std::atoi(argv[2]);
  board.floorPort = std::atoi(argv[4]);
  auto start = Clock::now();
  // The floor's callers first, all connected before the burst.
  int ready[2], go[2], results[2];
  if (pipe(ready) != 0 || pipe(go) != 0 || pipe(results) != 0) return 1;
  pid_t floor = fork();
  if (floor == 0) {
    close(ready[0]);
    close(go[1]);
    close(results[0]);
    floorCallers(board.floorPort, burst, ready[1], go[0], results[1]);
    _exit(0);
  }
  close(ready[1]);
  close(go[0]);
  close(results[1]);
  char byte;
  if (read(ready[0], &byte, 1) != 1) return 1;
  std::vector<std::thread> threads;
  for (int t = 0; t < telnetThreads; ++t) {
    int count = std::min(kCallersPerThread, burst - t * kCallersPerThread);
    threads.emplace_back(telnetGroup, std::ref(board), count);
  }
  board.started.arriveAndWait();
  for (int i = 0; i < web; ++i) threads.emplace_back(webCaller, std::ref(board), i);
  board.connected.arriveAndWait();

  std::vector<long> pss = nodePss(listener);
  // One more caller with every other connected.
  double oneMoreMs = -1;
  {
    auto dialled = Clock::now();
    TelnetCaller caller(connectLoopback(board.telnetPort));
    if (reachMenu(caller)) {
      oneMoreMs = std::chrono::duration<double, std::milli>(Clock::now() - dialled).count();
    }
    std::vector<double> ignored;
    if (oneMoreMs >= 0 && timeEchoes(caller, ignored) && finishVisit(caller)) ++board.completed;
  }
  byte = 'g';
  [[maybe_unused]] ssize_t ignored = write(go[1], &byte, 1);
  board.go.arriveAndWait();
  board.measured.arriveAndWait();
  board.floorEcho = floorTimings(results[0]);
  close(go[1]);
  for (std::thread& thread : threads) thread.join();
  waitpid(floor, nullptr, 0);

  // The burst: from the first connection to the menu, the first thousand against the last.
  std::sort(board.arrivals.begin(), board.arrivals.end());
  Clock::time_point burstStart =
      *std::min_element(board.connectStarts.begin(), board.connectStarts.end());
  size_t arrivedCount = board.arrivals.size(), block = std::min<size_t>(1000, arrivedCount);
  double firstBlock = block ? inSeconds(board.arrivals[block - 1] - burstStart) : 0;
  double lastBlock =
      block ? inSeconds(board.arrivals.back() - (arrivedCount > block
                                                     ? board.arrivals[arrivedCount - block - 1]
                                                     : burstStart))
            : 0;
  std::vector<double> pssValues(pss.begin(), pss.end());
  double telnetP99 = percentile(board.telnetEcho, 99), floorP99 = percentile(board.floorEcho, 99);
  std::printf("callers              %d telnet + %d web\n", telnet, web);
  std::printf("visits completed     %d\n", board.completed.load());
  std::printf("nodes measured       %zu\n", pss.size());
  std::printf("PSS per node         median %.0f KiB, max %.0f KiB\n", percentile(pssValues, 50),
              pss.empty() ? 0.0 : *std::max_element(pssValues.begin(), pssValues.end()));
  std::printf(
      "burst to the menu    %zu callers in %.2f s: first %zu in %.2f s, last %zu in %.2f s "
      "(%.2f x)\n",
      arrivedCount, arrivedCount ? inSeconds(board.arrivals.back() - burstStart) : 0.0, block,
      firstBlock, block, lastBlock, firstBlock > 0 ? lastBlock / firstBlock : 0.0);
  std::printf("each thousand        ");
  for (size_t from = 0; from < arrivedCount; from += 1000) {
    size_t to = std::min(from + 1000, arrivedCount) - 1;
    Clock::time_point begin = from == 0 ? burstStart : board.arrivals[from - 1];
    std::printf("%.2f ", inSeconds(board.arrivals[to] - begin));
  }
  std::printf("s\n");
  std::printf("one more caller      at the menu in %.0f ms\n", oneMoreMs);
  std::printf("telnet echo          p50 %.2f ms, p99 %.2f ms (%zu keystrokes)\n",
              percentile(board.telnetEcho, 50), telnetP99, board.telnetEcho.size());
  std::printf("web echo             p50 %.2f ms, p99 %.2f ms (%zu keystrokes)\n",
              percentile(board.webEcho, 50), percentile(board.webEcho, 99), board.webEcho.size());
  std::printf("floor echo           p50 %.2f ms, p99 %.2f ms (%zu echoes): telnet p99 %.2f x\n",
              percentile(board.floorEcho, 50), floorP99, board.floorEcho.size(),
              floorP99 > 0 ? telnetP99 / floorP99 : 0.0);
  std::printf("wall time            %.1f s\n", inSeconds(Clock::now() - start));
  return board.completed.load() == telnet + web ? 0 : 1;
}
