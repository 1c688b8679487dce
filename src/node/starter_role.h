// A node starter (`quorvex --node-role starter KIND`): exec'd once by the listener, holding
// no key and no caller, it forks each node of its kind from its own clean image. For SSH,
// whose libraries (libssh and OpenSSL) would cost every exec'd node about 670 KiB of its own
// to load and relocate, where forked nodes share them.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "node/node_handover.h"

namespace quorvex {

/// Runs a node of kind in a forked child, from the words after its kind and what it was
/// handed at the fixed numbers; its exit status.
using HandedNodeRun = std::function<int(NodeRole kind, const std::vector<std::string_view>& words)>;

/// Serves the listener's requests on handed::kStarterLink until the listener closes it,
/// forking each node (through a child that ends at once, so the node becomes the listener's
/// own child: the listener reaps it as any other); the exit status.
int runStarter(NodeRole kind, const HandedNodeRun& run);

}  // namespace quorvex
