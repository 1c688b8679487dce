// quorvex --listen and --listen-web: the board's own listener for telnet and browser callers,
// one node process per caller.
#pragma once

#include <string>

#include "listener/listener_settings.h"

namespace quorvex {

/// Serves callers until SIGTERM or SIGINT; the exit status.
int runListener(const ListenerSettings& settings);

}  // namespace quorvex
