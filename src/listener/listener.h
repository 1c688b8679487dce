// quorvex --listen and --listen-web: the board's own listener for telnet and browser callers,
// one node process per caller.
#pragma once

#include <string>

#include "node/node_settings.h"
#include "options/host_options.h"

namespace quorvex {

/// Serves callers until SIGTERM or SIGINT, each node started with nodeSettings; the exit
/// status.
int runListener(const HostOptions& options, const NodeSettings& nodeSettings);

}  // namespace quorvex
