// How a web connection's process asks the listener for a node once it has become a
// WebSocket caller, and how the listener answers: one message each way over a
// SOCK_SEQPACKET socket pair made before the fork. Until the listener reads the ask, the
// connection counts as one that is not a WebSocket.
#pragma once

#include <optional>
#include <string>

#include "line/line.h"
#include "web/web_connection.h"

namespace quorvex {

/// A socket pair for one web connection: [0] stays with the listener, [1] goes to the child.
/// False when the system refuses one.
bool makeNodeRequestPair(int (&fds)[2]);

/// What a web connection's process told the listener.
struct ChildNote {
  enum Kind {
    Gone,      // closed, or sent something else
    HeadCame,  // its connection's first complete request head has come
    Ask,       // a node for the caller at address
  } kind = Gone;
  std::string address;
};

/// Child: tells the listener the connection's first complete request head has come, so that
/// its process is no longer one the listener may end to make room.
bool sendHeadCame(int fd);
/// Child: asks for a node for the caller at address. False when the listener is gone.
bool sendNodeRequest(int fd, const std::string& address);
/// Listener: what the child said. Call when fd polls readable: it does not block.
ChildNote readNodeRequest(int fd);

/// Listener: answers the child's ask with a node or a refusal text.
bool sendNodeGrant(int fd, const NodeGrant& grant);
/// Child: the listener's answer, waiting until deadline; a refusal without text when the
/// listener is gone, answers nonsense, or does not answer in time.
NodeGrant readNodeGrant(int fd, Deadline deadline);

/// Child: the grant for serveWebConnection's handlers, asking the listener over fd.
NodeGrant askListenerForNode(int fd, const WebCaller& caller);

}  // namespace quorvex
