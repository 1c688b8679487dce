// The sysop's commands to the running board about its nodes (--who, --hangup, --send), run
// by quorvex instead of a visit through the board's control socket.
#pragma once

#include <cstdio>
#include <string>

#include "options/host_options.h"

namespace quorvex {

/// Runs options.nodeCommand on the board running in options.boardDirectory; prints the
/// answer and gives the exit status: 0 done, 1 not (no board running, no such caller).
int runNodeCommand(const HostOptions& options);

/// The rows of a who answer (tab-separated: number, form, handle, address, connected in
/// seconds since the epoch, idle seconds, where) printed for the sysop: aligned columns
/// with times readable when columns, else tab-separated; a header line first either way.
void printWho(const std::string& answer, bool columns, FILE* out);

}  // namespace quorvex
