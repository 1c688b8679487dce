// The listener's table of ports: a row for each transport callers come by, in the order the
// ports are opened and logged (telnet first: its "listening on" line is the one tools look
// for). A new transport is a class here, a row in listeningPorts and a file of its own.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "line/line.h"
#include "listener/forking_starter.h"
#include "listener/listener_settings.h"
#include "listener/listening_port.h"

namespace quorvex {

/// Telnet callers (telnet_port.cpp).
class TelnetPort final : public ListeningPort {
 public:
  explicit TelnetPort(PortRow row) : ListeningPort(std::move(row)) {}
  pid_t startNode(Listener& listener, int fd, int number, const std::string& address,
                  std::string_view early) override;
};

/// SSH callers (ssh_port.cpp): the host key, and the short-lived processes that tell a
/// caller the board is busy (a text before the SSH greeting is never shown).
class SshPort final : public ListeningPort {
 public:
  SshPort(PortRow row, const ListenerSettings& settings)
      : ListeningPort(std::move(row)), settings_(settings) {}
  std::optional<int> prepare(Listener& listener) override;
  void logServing(Listener& listener) override;
  void turnAway(Listener& listener, int fd, const char* text) override;
  pid_t startNode(Listener& listener, int fd, int number, const std::string& address,
                  std::string_view early) override;
  bool childEnded(Listener& listener, pid_t pid) override;
  void stopTakingCallers() override;

 private:
  const ListenerSettings& settings_;
  int key_ = -1;  // the host key's text, a sealed memfd handed to each node
  ForkingStarter starter_{NodeRole::Ssh};  // forks the nodes, sharing libssh and OpenSSL
  std::string keyText_;                    // what the log says of it
  std::vector<pid_t> busy_;                // the processes telling callers the board is busy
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

/// Browser callers (web_port.cpp): each connection served by a process of its own until it
/// becomes a WebSocket caller and asks for a node (its queue: browser_queue.cpp), the TLS
/// certificate, and the short-lived processes answering 503 in TLS.
class WebPort final : public ListeningPort {
 public:
  WebPort(PortRow row, const ListenerSettings& settings)
      : ListeningPort(std::move(row)), settings_(settings) {}
  std::optional<int> prepare(Listener& listener) override;
  void logServing(Listener& listener) override;
  void reopenOnHangup(Listener& listener) override;
  /// Hands the connection to a process of its own, or lets it wait its turn while the
  /// pending ones are at their bound.
  void arrive(Listener& listener, int fd, const std::string& address,
              std::string_view early) override;
  /// Answers 503 (the text is the page's to show once it has a WebSocket).
  void turnAway(Listener& listener, int fd, const char* text) override;
  /// The browser connection's process: it asks for its node number once it is a caller.
  pid_t startNode(Listener& listener, int fd, int number, const std::string& address,
                  std::string_view early) override;
  void watch(WatchList& watch) const override;
  /// Answers every pending process that asks for a node, and forgets those that ended.
  void serveOwn(Listener& listener, const std::vector<int>& readable) override;
  /// Starts waiting connections as pending ones leave, each address within its share;
  /// answers 503 to those waiting too long.
  void serveWaiting(Listener& listener) override;
  bool childEnded(Listener& listener, pid_t pid) override;
  void stopTakingCallers() override;

 private:
  /// Reads the certificate chain and key into fresh sealed memfds for the processes
  /// started from now on; false with why when they cannot be read or used.
  bool handTlsFiles(std::string& why);
  /// Gives handover what a process needs of the port's TLS: the certificate chain, its key
  /// and the plug-in (none on a plain port).
  void handTls(NodeHandover& handover) const;
  /// Answers 503 and closes fd: on a TLS port in TLS, in a short-lived process of its own
  /// (early: bytes read from it before).
  void refuse(Listener& listener, int fd, std::string_view early = {});
  /// Starts the process of the connection from address on fd, or refuses it when none can.
  void startConnection(Listener& listener, int fd, const std::string& address,
                       std::string_view early);
  /// True when a connection from address may have a process of its own now.
  bool roomFor(const std::string& address) const;
  /// True when a connection from address may take back a slot: its address is within its
  /// share and has no process still waiting for its own first head.
  bool mayTakeBack(const std::string& address) const;
  /// Makes room for a connection from address, when mayTakeBack, by ending the oldest
  /// process whose connection has sent no complete request head for a while; false when
  /// there is none.
  bool takeBackSlotFor(const std::string& address);
  /// When a connection waiting its turn may next take back a slot; Deadline::max() when none
  /// can.
  Deadline nextTakeBack() const;
  /// Forgets the pending process at it (its request end closed).
  void forgetPending(std::vector<PendingWeb>::iterator it);
  /// Answers one pending process's ask for a node for the caller at address.
  void grantNode(Listener& listener, const PendingWeb& web, const std::string& address);
  /// A trusted proxy carries every caller behind it: the shares are for callers themselves.
  bool trustedProxy(const std::string& address) const;
  /// Counts one more (by +1) or one fewer (-1) for address in counts.
  static void countFor(std::unordered_map<std::string, int>& counts, const std::string& address,
                       int by);
  static int countOf(const std::unordered_map<std::string, int>& counts,
                     const std::string& address);

  const ListenerSettings& settings_;
  // With --tls-cert, the certificate chain and its key, each a sealed memfd handed to the
  // port's processes (fresh ones at each renewal).
  int certificate_ = -1;
  int key_ = -1;
  int plugin_ = -1;  // the TLS plug-in's file, opened by whoever started the listener
  std::vector<PendingWeb> pending_;
  std::deque<WaitingWeb> waiting_;
  // Each address's pending and waiting connections, none kept at 0.
  std::unordered_map<std::string, int> pendingFrom_, waitingFrom_;
  std::vector<pid_t> busyTls_;  // the processes answering 503 in TLS
};

/// The table: every port the board can listen on, in the order they are opened and logged;
/// a port not asked for has no address and is never opened.
inline std::vector<std::unique_ptr<ListeningPort>> listeningPorts(
    const ListenerSettings& settings) {
  std::vector<std::unique_ptr<ListeningPort>> ports;
  ports.push_back(std::make_unique<TelnetPort>(
      PortRow{"--listen", "listening", portAddress(settings, "--listen"), HeaderRead::Whole, true,
              true, NodeForm::Telnet}));
  ports.push_back(std::make_unique<WebPort>(
      PortRow{"--listen-web", "web page", portAddress(settings, "--listen-web"), HeaderRead::Whole,
              true, false, NodeForm::Browser},
      settings));
  ports.push_back(std::make_unique<SshPort>(
      PortRow{"--listen-ssh", "ssh", portAddress(settings, "--listen-ssh"), HeaderRead::Peeked,
              false, true, NodeForm::Ssh},
      settings));
  return ports;
}

}  // namespace quorvex
