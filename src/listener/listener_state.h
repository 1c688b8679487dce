// The listener's state, shared by its jobs, each in a file of its own: start-up
// (listener_start), taking callers (accept_callers, proxy_admission, browser_queue,
// turn_away), the health agent, the metrics answers, the spool writer, SIGHUP
// (reopen_on_hangup), reaping (node_reaping) and shutdown; the poll loop is listener.cpp,
// what each of its turns waits for watch_list.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "line/line.h"
#include "listener/node_table.h"
#include "log/call_log.h"
#include "node/node_records.h"
#include "options/host_options.h"
#include "proxy/proxy_header.h"
#include "ssh/ssh_server.h"
#include "visit/board_counters.h"
#include "web/web_tls.h"

namespace quorvex {

/// Which of the listening ports a caller came to.
enum class CallerPort { Telnet, Web, Ssh };

/// A connection through the balancer whose PROXY header has not all arrived.
struct PendingHeader {
  int fd;
  std::string balancer;
  Deadline deadline;
  ProxyHeaderReader reader;
  CallerPort port = CallerPort::Telnet;
  Deadline peekAt{};  // SSH: not looked at again before this
};

/// A browser connection's process that has not asked for a node: it serves the page's files
/// until its connection becomes a WebSocket caller, or ends.
struct PendingWeb {
  pid_t pid;
  int request;  // the listener's end of the node request pair
  std::string address;
  Deadline since = Clock::now();  // when its process started
  bool headCame = false;          // its first complete request head has come
};

/// A browser connection taken while the pending ones were at their bound.
struct WaitingWeb {
  int fd;
  std::string address;
  std::string early;
  Deadline deadline;
};

/// A connection to the control socket: its request coming in, then its answer going out.
struct ControlConnection {
  int fd;
  std::string request;  // what has come of the request line
  std::string answer;   // what is still to be written of the answer
  Deadline deadline;    // the whole exchange ends by then
  bool answered = false;
};

struct Listener {
  Listener(const HostOptions& options, const std::string& modulePath)
      : options(options), modulePath(modulePath) {}

  const HostOptions& options;
  const std::string& modulePath;
  int listening = -1;
  int webListening = -1;
  int sshListening = -1;
  std::unique_ptr<SshServer> ssh;  // the host key, with --listen-ssh
  std::shared_ptr<WebTls> tls;     // the web port's certificate, with --tls-cert
  int health = -1;
  int metrics = -1;
  int wake[2] = {-1, -1};  // the signal pipe: read end, the handlers' end
  NodeTable table;
  CallLog log;
  bool draining = false;  // shutting down: the health agent says so

  // PROXY admission.
  std::vector<PendingHeader> pending;
  // The browser-connection queue; each address's pending and waiting connections, none kept
  // at 0.
  std::vector<PendingWeb> webPending;
  std::deque<WaitingWeb> webWaiting;
  std::unordered_map<std::string, int> webPendingFrom, webWaitingFrom;
  // The processes telling SSH callers the board is busy, and those answering browsers on a
  // TLS port.
  std::vector<pid_t> busySsh, busyTls;
  // The children answering a metrics request.
  std::vector<pid_t> metricsAnswers;
  // The spool writer: the child writing the spool to the database, if one runs.
  pid_t spoolWriter = -1;
  bool spoolChecked = false;
  Deadline nextSpoolFlush = Deadline::max();
  BoardCounters* counters = nullptr;     // the board's, shared with every node
  SharedNodeRecords* records = nullptr;  // each node's record, shared with it
  // The control socket in the board folder (none without --board), and its connections.
  int control = -1;
  std::string controlPath;
  std::vector<ControlConnection> controlConnections;

  /// Takes the connections waiting on the listening socket of port, up to a turn's worth.
  void acceptCallers(int socket, CallerPort port);
  /// A caller from address to port, ready to be served on fd, with bytes already read from
  /// them.
  void admit(int fd, const std::string& address, std::string_view early, CallerPort port);
  /// Starts node number for the caller on fd, who came to port.
  void startNode(int fd, int number, const std::string& address, std::string_view early,
                 CallerPort port);

  /// Keeps a connection from a balancer until its PROXY header has come.
  void awaitHeader(int fd, const std::string& balancer, CallerPort port);
  /// Reads what has come of pending headers; admits or closes those that are complete,
  /// broken or late.
  void readPendingHeaders(const std::vector<int>& readable);
  /// Reads what has come of call's header; false when the connection is gone.
  bool receiveHeader(PendingHeader& call);
  /// Reads an SSH caller's header without taking a byte beyond it (libssh reads the rest
  /// from the socket itself); false when the connection is gone.
  bool peekHeader(PendingHeader& call);
  /// Serves a connection whose header is complete, or closes it.
  void admitAfterHeader(PendingHeader& call);

  /// Hands a browser connection from address to a process of its own, or lets it wait its
  /// turn while the pending ones are at their bound.
  void startWebConnection(int fd, const std::string& address, std::string_view early = {});
  /// Forks the process for a browser connection.
  void forkWebConnection(int fd, const std::string& address, std::string_view early);
  /// Starts waiting connections as pending ones leave, each address within its share; answers
  /// 503 to those waiting too long.
  void serveWaitingWeb();
  /// True when a browser connection from address may have a process of its own now.
  bool webRoomFor(const std::string& address) const;
  /// Makes room for a browser connection from address, when its address is within its share
  /// and holds no process that has had no request head yet itself, by ending the oldest
  /// process whose connection has sent no complete request head for a while; false when
  /// there is none.
  bool takeBackWebSlotFor(const std::string& address);
  /// When a connection waiting its turn may next take back a slot; Deadline::max() when none
  /// can.
  Deadline nextWebTakeBack() const;
  /// Forgets the pending browser process at it (its request end closed).
  void forgetPendingWeb(std::vector<PendingWeb>::iterator it);
  /// Answers every pending browser process that asks for a node, and forgets those that ended.
  void answerNodeRequests(const std::vector<int>& readable);
  /// Answers one pending browser process's ask for a node for the caller at address.
  void grantNode(const PendingWeb& web, const std::string& address);

  /// Tells a caller who cannot be served why, over SSH in a short-lived process of its own.
  void turnAwayFrom(int fd, CallerPort port, const char* text);
  /// Answers a browser connection that cannot be served 503 and closes it: on a TLS port in
  /// TLS, in a short-lived process of its own (early: bytes read from it before).
  void refuseWeb(int fd, std::string_view early = {});

  /// Opens the control socket in the board folder; a warning in the log when it cannot.
  void openControlSocket();
  /// Takes new control connections, reads their requests and writes their answers, never
  /// waiting on one; readable holds the descriptors with something to say.
  void serveControl(bool incoming, const std::vector<int>& readable);
  /// The answer to one control request line: "ok\n" and the body, or "error TEXT\n".
  std::string answerControl(std::string_view request);
  /// The refusal of a command for node number, on which nobody is.
  std::string noCallerOn(int number) const;
  /// Closes the control socket and its connections, and removes the socket's file.
  void closeControlSocket();
  /// True when a caller coming to port would not be authenticated yet and those not
  /// authenticated already hold their share of the nodes (--max-unauthenticated).
  bool unauthenticatedShareTaken(CallerPort port) const;
  /// The form of a caller coming to port, as the node records say it.
  static NodeForm formOf(CallerPort port);

  /// Answers every waiting agent check with this machine's state.
  void answerHealthChecks();
  /// Serves every waiting metrics request, each in a short-lived child.
  void answerMetrics();

  /// Writes the spool to the database in a child of its own (a database that does not
  /// answer must never hold the accept loop), when it is time to.
  void flushSpoolWhenDue();
  /// In the spool writer's child: writes the spool and logs what it did.
  [[noreturn]] void writeSpool();

  /// SIGHUP, the one place a running board takes up what the sysop replaced, serving on.
  void reopenOnHangup();
  /// Reopens the --log file (logrotate moved it away); keeps the old one when it cannot.
  void reopenLog();
  /// Reads the web port's certificate and key again (a renewal), for connections from now
  /// on; when they cannot be read the old ones stay, and the log says why.
  void reloadTls();

  /// Logs and frees every node that has ended; how many did.
  int reapNodes();
  /// Logs and counts how node ended with waitStatus (killed at shutdown: killedAtShutdown).
  void noteEnd(const Node& node, int waitStatus, bool killedAtShutdown = false);
  /// Tells every node to end, waits for them within the grace time, then kills the rest.
  void shutDown();
  /// Closes the listening sockets and every connection not yet a caller's, and ends the
  /// processes that serve no caller yet.
  void stopTakingCallers();
  /// Reaps nodes as they end until none is left or deadline, answering the health agent.
  void awaitNodes(Deadline deadline);
  /// Kills the nodes still running and logs each with the ending its caller had.
  void killNodes();

  /// Closes every descriptor a child must not keep, all but keep.
  void closeInChild(int keep = -1);
};

/// Tells a caller who cannot be served why, without ever waiting on them, and hangs up.
void turnAway(int fd, const char* text);
/// Opens what the board serves with and on, in order; the exit status when it cannot start.
std::optional<int> startListener(Listener& listener);

}  // namespace quorvex
