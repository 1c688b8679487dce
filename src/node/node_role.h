// The program started by the listener as one of its nodes (`quorvex --node-role KIND ...`):
// maps and reads what it was handed, then serves its one caller.
#pragma once

namespace quorvex {

/// Runs the process argv names after --node-role (argv[1]); the exit status the listener
/// reads back (NodeStatus).
int runNodeRole(int argc, char** argv);

}  // namespace quorvex
