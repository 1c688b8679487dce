// Loopback TCP sockets for tests, which talk to nothing but 127.0.0.0/8: a port to listen on,
// a connection to a port, and both ends of a connection at once.
#pragma once

namespace quorvex::testing {

/// A socket bound to a free port of 127.0.0.1, which it gives in port; listening with backlog
/// unless backlog is 0 (then a connection there is refused). -1 when the system will not
/// make one.
int bindLoopback(int& port, int backlog);

/// A port of 127.0.0.1 that was free a moment ago, for a server that cannot pick its own;
/// throws when there is none.
int freeLoopbackPort();

/// A socket connected to 127.0.0.1:port, from the loopback address from when given; or -1.
/// receiveBuffer, when not 0, is the socket's receive buffer in bytes, set before it connects
/// (a small one makes a client the server soon outruns).
int connectLoopback(int port, const char* from = nullptr, int receiveBuffer = 0);

/// The two ends of a fresh loopback TCP connection, without a server: the board's and the
/// caller's, both with TCP_NODELAY as a listener sets it. Throws when the system will not
/// make one.
struct LoopbackPair {
  LoopbackPair();
  ~LoopbackPair();
  LoopbackPair(const LoopbackPair&) = delete;
  LoopbackPair& operator=(const LoopbackPair&) = delete;

  int board = -1;
  int caller = -1;  // -1 once handed to a TelnetClient with take()
  /// The caller's end, now the taker's to close.
  int take() {
    int fd = caller;
    caller = -1;
    return fd;
  }
};

}  // namespace quorvex::testing
