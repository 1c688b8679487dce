// A running listener on a free loopback port over a copy of a board, for tests that call it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/telnet_client.h"
#include "support/test_support.h"

namespace quorvex::testing {

inline constexpr auto kPollBound = std::chrono::seconds(10);

/// Polls until ready says yes, within bound.
inline bool eventually(const std::function<bool()>& ready,
                       std::chrono::seconds bound = kPollBound) {
  auto until = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ready();
}

/// True when pid is a listener's node starter, which serves no caller: it forks the SSH
/// nodes, which are the listener's own children.
inline bool isNodeStarter(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name == "quorvex-starter";
}

/// The process ids of pid's children, its node starter left out.
inline std::vector<pid_t> childrenOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child; in >> child;) {
    if (!isNodeStarter(child)) children.push_back(child);
  }
  return children;
}

struct RunningListener {
  /// Starts quorvex --listen 127.0.0.1:0 on the sample board with extra host options.
  explicit RunningListener(std::vector<std::string> options = {},
                           std::vector<std::string> moduleArguments = {},
                           const std::string& listenAddress = "127.0.0.1:0") {
    const std::string samples = std::string(QUORVEX_SOURCE_DIR) + "/samples/";
    logPath = dir.slash() + "log";
    std::vector<std::string> arguments{QUORVEX_BINARY,
                                       "--listen",
                                       listenAddress,
                                       "--display-dir",
                                       samples + "display",
                                       "--module",
                                       samples + "QUORVEX.EXE",
                                       "--log",
                                       logPath,
                                       "--trace",
                                       dir.slash() + "trace"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("--");
    arguments.insert(arguments.end(), moduleArguments.begin(), moduleArguments.end());
    pid = fork();
    if (pid == 0) {
      setpgid(0, 0);  // a group of its own, so a test can end it with all its nodes at once
      int quiet = open("/dev/null", O_RDWR);
      dup2(quiet, 0);
      dup2(quiet, 1);
      execCommand(arguments);
    }
    const bool web = std::find(options.begin(), options.end(), "--listen-web") != options.end();
    const bool ssh = std::find(options.begin(), options.end(), "--listen-ssh") != options.end();
    eventually([&] {
      std::string text = log();
      port = portAfter(text, "listening on ");
      if (web) webPort = portAfter(text, "web page on ");
      if (ssh) sshPort = portAfter(text, "ssh on ");
      return port > 0 && (!web || webPort > 0) && (!ssh || sshPort > 0);
    });
  }
  /// The port in the log line that starts with what, or 0.
  static int portAfter(const std::string& text, const std::string& what) {
    size_t at = text.find(what);
    if (at != std::string::npos) at = text.find(" port ", at);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 6);
  }
  /// "127.0.0.1:PORT" of the web page, what a browser sends as Host.
  std::string webHost() const { return "127.0.0.1:" + std::to_string(webPort); }
  ~RunningListener() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    for (pid_t node : nodes) kill(node, SIGKILL);
  }

  std::string log() const { return readWholeFile(logPath); }
  /// The port the log says name listens on ("health on ADDR port N"); 0 until it does.
  int portOf(const std::string& name) const {
    std::string text = log();
    size_t at = text.find(name + " on ");
    if (at == std::string::npos) return 0;
    at = text.find(" port ", at);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 6);
  }
  /// Node N's trace, one entry per line.
  std::vector<std::string> trace(int node) const {
    return splitLines(readWholeFile(dir.slash() + "trace." + std::to_string(node)));
  }
  /// A caller connected to the listener.
  std::unique_ptr<TelnetClient> call(TelnetClientScript script = {}) const {
    return std::make_unique<TelnetClient>(connectLoopback(port), script);
  }
  /// Waits until the listener has as many node processes as given; remembers them.
  bool nodeCount(size_t count, std::chrono::seconds bound = kPollBound) {
    bool reached = eventually([&] { return childrenOf(pid).size() == count; }, bound);
    for (pid_t child : childrenOf(pid)) nodes.push_back(child);
    return reached;
  }
  /// Stops the listener with sig and waits for it; its exit status, or -1 past the bound.
  int stop(int sig) {
    kill(pid, sig);
    int status = -1;
    bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    pid = -1;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempDir dir;
  std::string logPath;
  pid_t pid = -1;
  int port = 0;
  int webPort = 0;  // with --listen-web
  int sshPort = 0;  // with --listen-ssh
  std::vector<pid_t> nodes;
};

/// Answers the board's colour question the way an ANSI terminal does.
inline bool answerColour(TelnetClient& client) {
  return client.waitFor("\x1b[6n") && client.sendKeys("\x1b[25;80R");
}

/// quorvex started with arguments and the environment's PATH set to path; its standard error in
/// errorFile.
struct StartedQuorvex {
  StartedQuorvex(const std::vector<std::string>& arguments, const std::string& errorFile,
                 const std::string& path = std::getenv("PATH")) {
    pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      int quiet = open("/dev/null", O_RDWR);
      int errors = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(quiet, 0);
      dup2(quiet, 1);
      dup2(errors, 2);
      setenv("PATH", path.c_str(), 1);
      execProgram(QUORVEX_BINARY, arguments);
    }
  }
  ~StartedQuorvex() {
    if (pid > 0) {
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  StartedQuorvex(const StartedQuorvex&) = delete;
  StartedQuorvex& operator=(const StartedQuorvex&) = delete;
  /// The exit status once it ends within bound; -1 when it is still running.
  int status(std::chrono::seconds bound = kPollBound) {
    int status = 0;
    bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, bound);
    if (!ended) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pid_t pid = -1;
};

}  // namespace quorvex::testing
