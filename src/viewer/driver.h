// Where the host enters the module, and the one way out of it.
#pragma once

#include "host/file_system.h"
#include "host/host_services.h"
#include "viewer/messages.h"
#include "viewer/run_state.h"

namespace quorvex {

/// Runs the module for one caller; leaves only through returnToHost.
[[noreturn]] void runModule(HostServices& host, const HostData& hostData, FileSystem& files,
                            int argc, const char* const* argv);

/// Ends the run: releases the owned texts, writes the message and waits for Enter, lets the
/// closing screen decide about itself, and returns to the host.
[[noreturn]] void terminate(RunState& state, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

/// Ends the run without a message.
[[noreturn]] void terminate(RunState& state);

}  // namespace quorvex
