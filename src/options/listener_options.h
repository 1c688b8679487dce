// Telnet callers and the limits of every caller on a line, as the command line gives them.
#pragma once

#include <optional>
#include <string>

namespace quorvex {

/// Telnet callers, and the limits every caller on a line (a node's or a door's) keeps to.
struct ListenerOptions {
  std::optional<std::string> listenAddress;  // --listen [ADDR:]PORT
  int maxNodes = 32;
  int maxPerAddress = 4;
  std::optional<int> maxUnauthenticated;  // --max-unauthenticated; none: half of maxNodes
  int idleSeconds = 300;
  int transferIdleSeconds = 60;  // --transfer-idle: a download with nothing moving ends
  std::optional<std::string> logFile;
  std::optional<std::string> serveAsUser;  // --user NAME: started as root, callers served as NAME
};

/// Nodes that callers not yet logged in may hold at once: --max-unauthenticated, or half
/// of --max-nodes (rounded up).
inline int unauthenticatedShare(const ListenerOptions& options) {
  return options.maxUnauthenticated.value_or((options.maxNodes + 1) / 2);
}

}  // namespace quorvex
