#include "listener/listener.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "listener/call_log.h"
#include "listener/listen_address.h"
#include "listener/node.h"
#include "listener/node_table.h"

namespace quorvex {
namespace {

/// How long nodes have to end after being told the board goes down.
constexpr auto kShutdownGrace = std::chrono::seconds(5);

int wakeWrite = -1;  // the self-pipe the signal handlers write to
volatile sig_atomic_t stopping = 0;

void onSignal(int signalNumber) {
  int saved = errno;
  if (signalNumber != SIGCHLD) stopping = 1;
  char byte = 0;
  [[maybe_unused]] ssize_t ignored = ::write(wakeWrite, &byte, 1);
  errno = saved;
}

bool makeWakePipe(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  wakeWrite = ends[1];
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  for (int signalNumber : {SIGCHLD, SIGTERM, SIGINT}) sigaction(signalNumber, &action, nullptr);
  return true;
}

/// Tells a caller who cannot be served why, without ever waiting on them, and hangs up.
void turnAway(int fd, const char* text) {
  std::string bytes = std::string("\r\n") + text + "\r\n";
  [[maybe_unused]] ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  close(fd);
}

struct Listener {
  const HostOptions& options;
  const std::string& modulePath;
  int listening = -1;
  int wake[2] = {-1, -1};
  NodeTable table;
  CallLog log;

  /// Takes every connection waiting on the listening socket.
  void acceptCallers();
  /// Starts node number for the caller on fd.
  void startNode(int fd, int number, const std::string& address);
  /// Logs and frees every node that has ended; how many did.
  int reapNodes(const char* forcedEnd = nullptr);
  /// Tells every node to end, waits for them within the grace time, then kills the rest.
  void shutDown();
};

void Listener::acceptCallers() {
  for (;;) {
    int fd = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN, or a connection that went before it was taken
    }
    std::string address = peerAddress(fd);
    int number = table.admit(address);
    if (number <= 0) {
      log.connected(address, 0);
      turnAway(fd, number == 0 ? kAllLinesBusy : kAddressBusy);
      log.disconnected(address, 0, 0, "busy");
      continue;
    }
    startNode(fd, number, address);
  }
}

void Listener::startNode(int fd, int number, const std::string& address) {
  pid_t pid = fork();
  if (pid < 0) {
    log.line("cannot start a node for " + address + ": " + std::strerror(errno));
    turnAway(fd, kAllLinesBusy);
    return;
  }
  if (pid == 0) {
    // The node must not hold the listening socket: a killed listener leaves no port open.
    close(listening);
    close(wake[0]);
    close(wake[1]);
    _exit(runTelnetNode(fd, number, options, modulePath));
  }
  close(fd);
  table.add(number, pid, address);
  log.connected(address, number);
}

int Listener::reapNodes(const char* forcedEnd) {
  int reaped = 0;
  for (;;) {
    int status = 0;
    pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return reaped;
    Node node = table.remove(pid);
    if (node.number == 0) continue;
    ++reaped;
    long seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::steady_clock::now() - node.start)
                       .count();
    const char* how = WIFEXITED(status) ? nodeEndName(WEXITSTATUS(status)) : "failure";
    if (forcedEnd != nullptr && !WIFEXITED(status)) how = forcedEnd;
    log.disconnected(node.address, node.number, seconds, how);
  }
}

void Listener::shutDown() {
  close(listening);
  listening = -1;
  for (const Node& node : table.nodes) kill(node.pid, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + kShutdownGrace;
  while (!table.nodes.empty() && std::chrono::steady_clock::now() < deadline) {
    reapNodes();
    pollfd woken{wake[0], POLLIN, 0};
    poll(&woken, 1, 100);
    char drain[64];
    while (read(wake[0], drain, sizeof drain) > 0) {
    }
  }
  for (const Node& node : table.nodes) kill(node.pid, SIGKILL);
  while (!table.nodes.empty()) {
    int status = 0;
    pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0 && errno != EINTR) break;
    if (pid > 0) {
      Node node = table.remove(pid);
      if (node.number != 0) log.disconnected(node.address, node.number, 0, "shutdown");
    }
  }
}

}  // namespace

int runListener(const HostOptions& options, const std::string& modulePath) {
  Listener listener{options, modulePath, -1, {-1, -1}, NodeTable{}, CallLog{}};
  listener.table.maxNodes = options.maxNodes;
  listener.table.maxPerAddress = options.maxPerAddress;
  if (options.logFile) {
    listener.log.file = std::fopen(options.logFile->c_str(), "a");
    if (listener.log.file == nullptr) {
      std::fprintf(stderr, "quorvex: --log: cannot append to %s\n", options.logFile->c_str());
      return 2;
    }
  }
  std::string error;
  std::optional<ListenAddress> address = parseListenAddress(*options.listenAddress, error);
  if (!address) {
    std::fprintf(stderr, "quorvex: --listen: %s\nTry 'quorvex --help'.\n", error.c_str());
    return 2;
  }
  listener.listening = openListeningSocket(*address, error);
  if (listener.listening < 0) {
    std::fprintf(stderr, "quorvex: %s\n", error.c_str());
    return 1;
  }
  if (!makeWakePipe(listener.wake)) {
    std::fprintf(stderr, "quorvex: cannot make a pipe: %s\n", std::strerror(errno));
    return 1;
  }
  listener.log.line("listening on " + address->host + " port " +
                    std::to_string(boundPort(listener.listening)));

  while (!stopping) {
    pollfd watched[2] = {{listener.listening, POLLIN, 0}, {listener.wake[0], POLLIN, 0}};
    if (poll(watched, 2, -1) < 0 && errno != EINTR) break;
    if (watched[1].revents & POLLIN) {
      char drain[64];
      while (read(listener.wake[0], drain, sizeof drain) > 0) {
      }
    }
    listener.reapNodes();
    if (!stopping && (watched[0].revents & POLLIN)) listener.acceptCallers();
  }
  listener.log.line("going down");
  listener.shutDown();
  listener.log.line("stopped");
  return 0;
}

}  // namespace quorvex
