// quorvex --check: the board check's findings printed for the sysop, one per line.
#pragma once

#include <cstdio>
#include <string>

#include "host/file_system.h"
#include "options/host_options.h"

namespace quorvex {

/// Checks what a run with these options would read and prints the findings to out (only the
/// problems when options.quiet); the exit status: 0 without problems, 1 with some.
int runCheckCommand(FileSystem& files, const HostOptions& options, const std::string& modulePath,
                    FILE* out);

/// With problems in the board's settings file, prints them to errors, says the board is not
/// served and gives the exit status 2; 0 when they have none.
int refuseBrokenSettings(const HostOptions& options, FILE* errors);

}  // namespace quorvex
