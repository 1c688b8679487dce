// One listening port of the listener, a row of the table in listening_ports.h. The listener
// opens, watches, accepts on, reads PROXY headers for, starts nodes for and closes every port
// through this, the same way whatever transport its callers come by.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "node/node_records.h"

namespace quorvex {

class Listener;
struct WatchList;

/// How the PROXY header of a connection to a port is read.
enum class HeaderRead {
  Whole,   // read off the socket; what came after it goes to the node
  Peeked,  // peeked at and exactly the header taken: the node's library reads the rest itself
};

/// What the table says of a port.
struct PortRow {
  const char* option;                  // its option, for errors ("--listen")
  const char* logName;                 // the log's "NAME on ADDR port N" ("listening")
  std::optional<std::string> address;  // the option's address; none: not asked for
  HeaderRead header;
  bool inAtOnce;     // a caller arriving is authenticated already on a board without accounts
  bool sendsWithSz;  // its callers download by ZMODEM, with sz
  NodeForm form;     // the form the node records give its callers
};

class ListeningPort {
 public:
  explicit ListeningPort(PortRow row) : row_(std::move(row)) {}
  virtual ~ListeningPort() = default;
  ListeningPort(const ListeningPort&) = delete;
  ListeningPort& operator=(const ListeningPort&) = delete;

  const PortRow& row() const { return row_; }
  /// The listening socket, -1 when the port is not open.
  int socket() const { return socket_; }
  /// Takes fd as the port's listening socket.
  void listenOn(int fd) { socket_ = fd; }
  /// Closes the listening socket, if open.
  void closeSocket();

  /// Before any port is opened: reads what the port serves with (a host key, a certificate);
  /// an exit status when the board cannot start with it.
  virtual std::optional<int> prepare(Listener&) { return std::nullopt; }
  /// Logs what the port serves with, once the ports are open.
  virtual void logServing(Listener&) {}
  /// SIGHUP: takes up what the sysop replaced (a renewed certificate).
  virtual void reopenOnHangup(Listener&) {}

  /// A caller from address to this port, past any PROXY header, on fd with bytes already read
  /// from them: by default given a node number and a node, or turned away.
  virtual void arrive(Listener& listener, int fd, const std::string& address,
                      std::string_view early);
  /// Tells a caller who cannot be served why, without ever waiting on them, and hangs up:
  /// by default a line of text.
  virtual void turnAway(Listener& listener, int fd, const char* text);
  /// How its node starts: a process of its own serving the caller from address on fd as node
  /// number; its pid, or -1 when none could start. Either way fd stays open here, for the
  /// listener to close or to turn the caller away on.
  virtual pid_t startNode(Listener& listener, int fd, int number, const std::string& address,
                          std::string_view early) = 0;

  /// Adds what the port's own processes and waiting callers wait on to watch.
  virtual void watch(WatchList&) const {}
  /// Serves what the port's own processes have said (readable: the descriptors with something
  /// to say), before new callers are taken.
  virtual void serveOwn(Listener&, const std::vector<int>& /*readable*/) {}
  /// Serves the port's callers waiting their turn, after new callers are taken.
  virtual void serveWaiting(Listener&) {}
  /// True when pid was one of the port's own processes (not a node), now forgotten.
  virtual bool childEnded(Listener&, pid_t) { return false; }
  /// Closes the port's socket and the connections of callers not yet a node's, and ends the
  /// port's processes that serve no caller yet.
  virtual void stopTakingCallers() { closeSocket(); }

 private:
  PortRow row_;
  int socket_ = -1;
};

/// Tells a caller who cannot be served why in a line of text, without ever waiting on them,
/// and hangs up.
void turnAway(int fd, const char* text);

}  // namespace quorvex
