// What the listener and a node starter say over their link (a SOCK_SEQPACKET socket pair):
// the listener asks for one node, with the node's own descriptors and words, and the starter
// answers with the new node's process id.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "line/poll_timeout.h"

namespace quorvex {

/// One node a starter is asked to fork.
struct StartRequest {
  /// The words after the node's kind on its command line (its number, its caller's address).
  std::vector<std::string> words;
  /// Each descriptor the node is handed, with the fixed number it is to find it at.
  std::vector<std::pair<int, int>> descriptors;
};

/// Listener: asks for the node request describes; false when the starter is gone.
bool sendStartRequest(int link, const StartRequest& request);
/// Starter: the next request, its descriptors now the starter's own (close-on-exec); none when
/// the listener has gone or sent something that is no request.
std::optional<StartRequest> receiveStartRequest(int link);
/// Starter: the answer to a request, the node's process id, or -1 when none could be forked.
bool sendStarted(int link, pid_t pid);
/// Listener: the answer to its request, waiting until deadline; none when the starter is gone,
/// answers nonsense or does not answer in time.
std::optional<pid_t> awaitStarted(int link, Deadline deadline);

}  // namespace quorvex
