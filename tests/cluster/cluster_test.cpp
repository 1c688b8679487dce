// A board on two machines behind HAProxy, all on loopback: two listeners (127.0.0.2 and
// 127.0.0.3) with PROXY headers and agent checks, HAProxy in front on 127.0.0.1 with the
// configuration the README shows, and 200 callers from 200 source addresses logging in as
// 50 handles. Counts must equal visits; a machine going down must lose no one's count twice.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "accounts/account_store.h"
#include "listener/listener_fixture.h"
#include "support/postgres_server.h"
#include "support/tmux_pane.h"

namespace quorvex {
namespace {

using namespace testing;

constexpr int kCallers = 200;
constexpr int kHandles = 50;
constexpr char kPassword[] = "harbourlights";
// 200 callers hashing passwords and recording visits at once take a while on a busy machine
// (other tests run beside these, the sanitizers slow everything down).
constexpr auto kClusterBound = std::chrono::seconds(120);

std::string handleName(int i) {
  return "caller" + std::to_string(i % kHandles);
}

/// What HAProxy's stats socket answers to command.
std::string askHaproxy(const std::string& socketPath, const std::string& command) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return "";
  }
  std::string line = command + "\n";
  send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  close(fd);
  return answer;
}

struct Cluster : ::testing::Test {
  static bool available() {
    return runQuorvexPresent() && std::system("command -v haproxy >/dev/null 2>&1") == 0;
  }
  static bool runQuorvexPresent() { return access(QUORVEX_BINARY, X_OK) == 0; }

  /// The accounts: one SQLite file here; a PostgreSQL database in PostgresCluster.
  virtual void makeStore() { users = dir.slash() + "users.db"; }
  /// The store options of machine name (or of the sysop's commands, name empty).
  virtual std::vector<std::string> storeOptions(const std::string&) { return {"--users", users}; }

  void SetUp() override {
    if (!available()) GTEST_SKIP() << "needs haproxy";
    makeStore();
    if (users.empty()) return;
    addHandles();
    std::vector<std::string> common{"--proxy-protocol", "--mono", "--max-nodes", "250",
                                    "--idle",           "120"};
    for (auto [machine, address] : {std::pair{"a", "127.0.0.2"}, {"b", "127.0.0.3"}}) {
      // Plain names, not the bindings: clang 14 cannot capture a structured binding.
      const std::string name = machine, host = address;
      std::vector<std::string> options = common;
      for (const std::string& option : storeOptions(name)) options.push_back(option);
      options.insert(options.end(), {"--machine", name, "--health", std::string(host) + ":0",
                                     "--metrics", std::string(host) + ":0"});
      machines[name] = std::make_unique<RunningListener>(options, std::vector<std::string>{},
                                                         std::string(host) + ":0");
      ASSERT_GT(machines[name]->port, 0) << machines[name]->log();
      ASSERT_TRUE(eventually([&] {
        return machines[name]->portOf("health") > 0 && machines[name]->portOf("metrics") > 0;
      }));
    }
    startHaproxy();
  }

  void TearDown() override {
    if (haproxy > 0) {
      kill(haproxy, SIGKILL);
      waitpid(haproxy, nullptr, 0);
    }
  }

  /// The 50 handles, added by the sysop's command as a board would.
  void addHandles() {
    std::vector<std::thread> adding;
    std::atomic<int> failed{0};
    for (int i = 0; i < kHandles; ++i) {
      adding.emplace_back([&, i] {
        std::string command = shellQuote(QUORVEX_BINARY);
        for (const std::string& option : storeOptions("")) command += " " + shellQuote(option);
        command += " --add-user " + handleName(i) + " >/dev/null 2>&1";
        FILE* pipe = popen(command.c_str(), "w");
        if (pipe == nullptr) {
          ++failed;
          return;
        }
        std::fprintf(pipe, "%s\n", kPassword);
        if (pclose(pipe) != 0) ++failed;
      });
    }
    for (std::thread& thread : adding) thread.join();
    ASSERT_EQ(failed, 0);
  }

  void startHaproxy() {
    front = freeLoopbackPort();  // HAProxy cannot be told to pick one itself
    std::string extra = dir.write("stats.cfg", "global\n    stats socket " + dir.slash() +
                                                   "haproxy.sock mode 600 level admin\n");
    std::string config = std::string(QUORVEX_SOURCE_DIR) + "/packaging/haproxy.cfg";
    auto environment = [&](const char* name, const std::string& value) {
      setenv(name, value.c_str(), 1);
    };
    environment("FRONT", "127.0.0.1:" + std::to_string(front));
    environment("A", "127.0.0.2:" + std::to_string(machines["a"]->port));
    environment("A_HEALTH", std::to_string(machines["a"]->portOf("health")));
    environment("B", "127.0.0.3:" + std::to_string(machines["b"]->port));
    environment("B_HEALTH", std::to_string(machines["b"]->portOf("health")));
    haproxy = fork();
    if (haproxy == 0) {
      int quiet = open("/dev/null", O_RDWR);
      dup2(quiet, 0);
      dup2(quiet, 1);
      dup2(quiet, 2);
      execlp("haproxy", "haproxy", "-db", "-f", config.c_str(), "-f", extra.c_str(), nullptr);
      _exit(127);
    }
    // Both machines up in HAProxy's eyes before the first caller.
    ASSERT_TRUE(eventually([&] {
      std::string state = askHaproxy(dir.slash() + "haproxy.sock", "show stat");
      return state.find("listeners,a,") != std::string::npos &&
             std::count(state.begin(), state.end(), '\n') > 0 && upCount(state) == 2;
    })) << askHaproxy(dir.slash() + "haproxy.sock", "show stat");
  }

  static int upCount(const std::string& stat) {
    int up = 0;
    for (const std::string& line : splitLines(stat)) {
      if ((line.starts_with("listeners,a,") || line.starts_with("listeners,b,")) &&
          line.find(",UP,") != std::string::npos) {
        ++up;
      }
    }
    return up;
  }

  /// One caller from source logging in as handle for a short visit; true once they reached
  /// the bulletins (the visit then counts, whatever happens after), with the time that took
  /// in loginMs.
  static bool call(int port, const std::string& source, const std::string& handle,
                   double& loginMs) {
    auto connected = std::chrono::steady_clock::now();
    std::unique_ptr<TelnetClient> client = reachMenu(port, source, handle);
    if (!client) return false;
    loginMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - connected)
            .count();
    quit(*client);
    return true;
  }
  /// A caller from source logged in as handle and at the bulletins' menu; none if they never
  /// got there.
  static std::unique_ptr<TelnetClient> reachMenu(int port, const std::string& source,
                                                 const std::string& handle) {
    int fd = connectLoopback(port, source.c_str());
    if (fd < 0) return nullptr;
    auto client = std::make_unique<TelnetClient>(fd);
    auto bound = kClusterBound;
    if (!client->waitFor("Handle", bound) || !client->sendKeys(handle + "\r")) return nullptr;
    if (!client->waitFor("Password", bound) || !client->sendKeys(std::string(kPassword) + "\r")) {
      return nullptr;
    }
    if (!client->waitFor("Press Enter", bound) || !client->sendKeys("\r")) return nullptr;
    if (!client->waitFor("Q)uit: ", bound)) return nullptr;
    return client;
  }
  /// Ends a caller's visit from the menu and waits for the board to close the call.
  static void quit(TelnetClient& client) {
    if (client.sendKeys("q\r")) client.waitForClose(kClusterBound);
  }

  /// Runs kCallers callers at once, the i-th from 127.0.1.(i+1); during() runs once
  /// startAfter of them have reached the bulletins. Visits made per handle.
  std::map<std::string, int> runCallers(int startAfter = -1,
                                        const std::function<void()>& during = {}) {
    std::map<std::string, int> visits;
    std::mutex mutex;
    loginMs.clear();
    auto began = std::chrono::steady_clock::now();
    std::atomic<int> reached{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
      callers.emplace_back([&, i] {
        double ms = 0;
        if (!call(front, "127.0.1." + std::to_string(i + 1), handleName(i), ms)) return;
        ++reached;
        std::lock_guard<std::mutex> lock(mutex);
        ++visits[handleName(i)];
        loginMs.push_back(ms);
      });
      if (during && i == kCallers / 2) {
        eventually([&] { return reached >= startAfter; }, kClusterBound);
        during();
      }
    }
    for (std::thread& thread : callers) thread.join();
    // The figures the README reports: visits, wall time, login time (hashing included).
    std::sort(loginMs.begin(), loginMs.end());
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (!loginMs.empty()) {
      std::printf("cluster: %zu visits in %.1f s, login median %.0f ms, p99 %.0f ms\n",
                  loginMs.size(), seconds, loginMs[loginMs.size() / 2],
                  loginMs[std::min(loginMs.size() - 1, loginMs.size() * 99 / 100)]);
    }
    return visits;
  }
  /// The visits a machine's metrics count, whatever way they ended.
  static long visitsCounted(const std::string& host, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &to.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      close(fd);
      return -1;
    }
    const char request[] = "GET /metrics HTTP/1.0\r\n\r\n";
    send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
    std::string page;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) page.append(buffer, n);
    close(fd);
    long total = 0;
    for (const std::string& line : splitLines(page)) {
      if (line.starts_with("quorvex_visits_total{"))
        total += std::atol(line.c_str() + line.rfind(' '));
    }
    return total;
  }

  std::map<std::string, int64_t> counts() {
    std::string error;
    std::unique_ptr<AccountStore> store = openAccountStore(users, error);
    std::map<std::string, int64_t> found;
    if (!store) return found;
    for (const Account& account : store->list()) found[account.handle] = account.calls;
    return found;
  }

  TempDir dir;
  std::string users;  // empty when the store could not be made
  std::map<std::string, std::unique_ptr<RunningListener>> machines;
  pid_t haproxy = -1;
  int front = 0;
  std::vector<double> loginMs;
};

TEST_F(Cluster, EveryVisitCountsOnceAndBothMachinesServe) {
  std::map<std::string, int> visits = runCallers();
  int total = 0;
  for (auto& [handle, made] : visits) total += made;
  EXPECT_EQ(total, kCallers);
  // Every node has recorded its visit once its caller is gone.
  EXPECT_TRUE(machines["a"]->nodeCount(0, kClusterBound) &&
              machines["b"]->nodeCount(0, kClusterBound));
  std::map<std::string, int64_t> stored = counts();
  for (int i = 0; i < kHandles; ++i) {
    EXPECT_EQ(stored[handleName(i)], visits[handleName(i)]) << handleName(i);
  }
  // The machines' metrics add up to the visits made.
  EXPECT_EQ(visitsCounted("127.0.0.2", machines["a"]->portOf("metrics")) +
                visitsCounted("127.0.0.3", machines["b"]->portOf("metrics")),
            total);
  for (const char* name : {"a", "b"}) {
    std::string log = machines[name]->log();
    EXPECT_NE(log.find(std::string(name) + " connect 127.0.1."), std::string::npos)
        << "machine " << name << " served no caller\n"
        << log;
    for (const std::string& line : splitLines(log)) {
      if (line.find(" connect ") != std::string::npos) {
        EXPECT_NE(line.find(" connect 127.0.1."), std::string::npos) << line;
      }
    }
  }
}

TEST_F(Cluster, AMachineGoingDownSendsCallersToTheOther) {
  RunningListener& a = *machines["a"];
  std::map<std::string, int> visits = runCallers(kCallers / 4, [&] {
    killpg(a.pid, SIGKILL);  // the machine going down: the listener and all its nodes
    waitpid(a.pid, nullptr, 0);
    a.pid = -1;
  });
  int total = 0;
  for (auto& [handle, made] : visits) total += made;
  EXPECT_GT(total, kCallers / 2) << "callers after the crash did not reach machine b";
  EXPECT_TRUE(machines["b"]->nodeCount(0, kClusterBound));
  std::map<std::string, int64_t> stored = counts();
  for (int i = 0; i < kHandles; ++i) {
    EXPECT_LE(stored[handleName(i)], visits[handleName(i)]) << handleName(i);
  }
}

/// The same board with its accounts in a PostgreSQL server of the test's own, each machine
/// keeping a spool for visits that end while the database is down.
struct PostgresCluster : Cluster {
  void makeStore() override {
    if (!postgresBinDirectory()) GTEST_SKIP() << "needs the PostgreSQL server";
    server = std::make_unique<PostgresServer>();
    users = server->newDatabase();
  }
  std::vector<std::string> storeOptions(const std::string& name) override {
    return {"--users", users, "--spool", dir.slash() + "spool-" + (name.empty() ? "sysop" : name)};
  }
  /// Writes machine name's spool to the database, as any process opening the store does.
  void writeSpool(const std::string& name) {
    std::string out, err;
    std::vector<std::string> arguments = {"--users", users, "--spool",
                                          dir.slash() + "spool-" + name, "--list-users"};
    EXPECT_EQ(runQuorvex(arguments, out, err), 0) << err;
  }
  std::unique_ptr<PostgresServer> server;
};

TEST_F(PostgresCluster, ADatabaseRestartLosesNoVisitAndCountsNoneTwice) {
  // A caller kept at the menu across the stop, so that at least one visit surely ends while
  // the database is down (the others' visits may all end before or after it).
  const std::string heldHandle = handleName(0);
  int heldVisits = 0;
  std::map<std::string, int> visits = runCallers(kCallers / 4, [&] {
    std::unique_ptr<TelnetClient> held = reachMenu(front, "127.0.1.250", heldHandle);
    EXPECT_TRUE(held) << "the held caller did not reach the menu";
    server->stop();
    if (held) {
      quit(*held);
      ++heldVisits;
    }
    // Visits that end now go to the machines' spools; logins meanwhile are turned away.
    EXPECT_TRUE(eventually(
        [&] {
          return (machines["a"]->log() + machines["b"]->log()).find("waits in the spool") !=
                 std::string::npos;
        },
        kClusterBound));
    server->start();
  });
  EXPECT_TRUE(machines["a"]->nodeCount(0, kClusterBound) &&
              machines["b"]->nodeCount(0, kClusterBound));
  writeSpool("a");
  writeSpool("b");
  visits[heldHandle] += heldVisits;
  std::map<std::string, int64_t> stored = counts();
  int total = 0;
  for (int i = 0; i < kHandles; ++i) {
    EXPECT_EQ(stored[handleName(i)], visits[handleName(i)]) << handleName(i);
    total += visits[handleName(i)];
  }
  EXPECT_GT(total, kCallers / 4);
}

TEST_F(PostgresCluster, EveryVisitCountsOnceAgainstTheServer) {
  std::map<std::string, int> visits = runCallers();
  EXPECT_TRUE(machines["a"]->nodeCount(0, kClusterBound) &&
              machines["b"]->nodeCount(0, kClusterBound));
  // On a busy machine a record may miss its deadline and wait in the spool: it counts once
  // the spool is written, as it would at the next start.
  writeSpool("a");
  writeSpool("b");
  std::map<std::string, int64_t> stored = counts();
  for (int i = 0; i < kHandles; ++i) {
    EXPECT_EQ(stored[handleName(i)], visits[handleName(i)]) << handleName(i);
  }
}

}  // namespace
}  // namespace quorvex
