// The listener's state, shared by its jobs, each in a file of its own: start-up
// (listener_start), taking callers (accept_callers, proxy_admission; what differs with the
// transport is each port's, in the table of listening_ports.h), the health agent, the metrics
// answers, the spool writer, SIGHUP (reopen_on_hangup), reaping (node_reaping) and shutdown; the
// poll loop is listener.cpp, what each of its turns waits for watch_list.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line/line.h"
#include "listener/listener_settings.h"
#include "listener/listening_port.h"
#include "listener/node_process.h"
#include "listener/node_table.h"
#include "log/call_log.h"
#include "node/node_endings.h"
#include "node/node_records.h"
#include "node/node_settings.h"
#include "proxy/proxy_header.h"
#include "visit/board_counters.h"

namespace quorvex {

struct WatchList;

/// A connection through the balancer whose PROXY header has not all arrived.
struct PendingHeader {
  int fd;
  std::string balancer;
  Deadline deadline;
  ProxyHeaderReader reader;
  ListeningPort* port = nullptr;  // the port it came to
  Deadline peekAt{};              // a header peeked at: not looked at again before this
};

/// A connection to the control socket: its request coming in, then its answer going out.
struct ControlConnection {
  int fd;
  std::string request;  // what has come of the request line
  std::string answer;   // what is still to be written of the answer
  Deadline deadline;    // the whole exchange ends by then
  bool answered = false;
};

/// What the listener shares with its nodes, made before the first node starts; each node
/// maps it from the descriptors it is handed.
struct ListenerShared {
  BoardCounters* counters = nullptr;     // the board's, shared with every node
  SharedNodeRecords* records = nullptr;  // each node's record, shared with it
  SharedNodeEndings* endings = nullptr;  // how each node's call ended, as it saw it
  int countersFd = -1;                   // the counters' memfd
};

class Listener {
 public:
  /// A listener for settings, with the ports of the table (listening_ports.h).
  explicit Listener(const ListenerSettings& settings, ListenerShared shared = {});
  /// A listener for settings with ports of its own instead.
  Listener(const ListenerSettings& settings, ListenerShared shared,
           std::vector<std::unique_ptr<ListeningPort>> ports);
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  /// Opens what the board serves with and on, in order; the exit status when it cannot start.
  std::optional<int> start();
  /// Serves callers until SIGTERM or SIGINT (or a failed wait).
  void serveUntilStopped();

  /// The log every line of the board goes to.
  CallLog& log() { return log_; }
  /// The board's counters, shared with every node; none when not counted.
  BoardCounters* counters() const { return counters_; }

  /// Starts node number for the caller from address on fd, who came to port.
  void startNode(int fd, int number, const std::string& address, std::string_view early,
                 ListeningPort& port);
  /// Takes the connections waiting on port's listening socket, up to a turn's worth.
  void acceptCallers(ListeningPort& port);
  /// A caller from address to port, ready to be served on fd, with bytes already read from
  /// them: a node started for them, or turned away.
  void admit(int fd, const std::string& address, std::string_view early, ListeningPort& port);
  /// The number a caller from address to port gets: 0 when the board is full (or callers
  /// not authenticated hold their share, --max-unauthenticated), -1 when the address holds
  /// its share.
  int numberFor(const ListeningPort& port, const std::string& address) const;
  /// Before node number's process serves its caller from address to port: its ending cleared
  /// and its record opened, from then on only the node's to write.
  void openRecord(int number, const ListeningPort& port, const std::string& address);
  /// Closes the record of node number, whose process never served its caller.
  void closeRecord(int number);
  /// Counts node number as taken by pid for its caller from address, and logs the caller in.
  void nodeStarted(int number, pid_t pid, const std::string& address);
  /// What every node started as role for a caller on fd is handed: the log, the shares and
  /// the settings; early, when there is any, in a sealed memfd of its own (closeHandover
  /// closes it once the node is started).
  NodeHandover handoverFor(NodeRole role, int fd, std::string_view early = {}) const;
  /// Closes what was made for one handover only (its early bytes).
  static void closeHandover(const NodeHandover& handover);
  /// Starts a process from the program itself as handover says; its pid, or -1 with errno.
  pid_t startProcess(const NodeHandover& handover) const { return starter_.start(handover); }

  /// Keeps a connection from a balancer until its PROXY header has come.
  void awaitHeader(int fd, const std::string& balancer, ListeningPort& port);
  /// Reads what has come of pending headers; admits or closes those that are complete,
  /// broken or late.
  void readPendingHeaders(const std::vector<int>& readable);
  /// Reads what has come of call's header; false when the connection is gone.
  bool receiveHeader(PendingHeader& call);
  /// Reads a header without taking a byte beyond it (the node's library reads the rest from
  /// the socket itself); false when the connection is gone.
  bool peekHeader(PendingHeader& call);
  /// Serves a connection whose header is complete, or closes it.
  void admitAfterHeader(PendingHeader& call);

  /// Opens the control socket in the board folder; a warning in the log when it cannot.
  void openControlSocket();
  /// Takes new control connections, reads their requests and writes their answers, never
  /// waiting on one; readable holds the descriptors with something to say.
  void serveControl(bool incoming, const std::vector<int>& readable);
  /// The answer to one control request line: "ok\n" and the body, or "error TEXT\n".
  std::string answerControl(std::string_view request);
  /// Closes the control socket and its connections, and removes the socket's file.
  void closeControlSocket();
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

  /// This turn's descriptors and the soonest of its deadlines (watch_list.cpp).
  WatchList watchList() const;

 private:
  /// Serves what one turn's wait found.
  void serveTurn(const WatchList& watch);

  /// The settings every node is handed, and the program each is started from.
  std::optional<int> prepareNodes();

  const ListenerSettings& settings_;
  NodeStarter starter_;      // the program itself, each node started from it
  int sealedSettings_ = -1;  // the node settings as text, a sealed memfd handed to each node
  std::vector<std::unique_ptr<ListeningPort>> ports_;  // the table (listening_ports.h)
  int health_ = -1;
  int metrics_ = -1;
  int wake_[2] = {-1, -1};  // the signal pipe: read end, the handlers' end
  NodeTable table_;
  CallLog log_;
  bool draining_ = false;  // shutting down: the health agent says so
  // PROXY admission.
  std::vector<PendingHeader> pending_;
  // The children answering a metrics request.
  std::vector<pid_t> metricsAnswers_;
  // The spool writer: the child writing the spool to the database, if one runs.
  pid_t spoolWriter_ = -1;
  bool spoolChecked_ = false;
  Deadline nextSpoolFlush_ = Deadline::max();
  BoardCounters* counters_;     // the board's, shared with every node
  SharedNodeRecords* records_;  // each node's record, shared with it
  SharedNodeEndings* endings_;  // how each node's call ended, as it saw it
  int countersFd_;              // the counters' memfd, handed to each node
  // The control socket in the board folder (none without --board), and its connections.
  int control_ = -1;
  std::string controlPath_;
  std::vector<ControlConnection> controlConnections_;
};

/// In a child of the listener's that does not exec: closes every descriptor but standard
/// input, output and error and those in keep.
void closeAllBut(std::initializer_list<int> keep);

}  // namespace quorvex
