// quorvex --check: the board check's findings printed for the sysop, one per line.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "host/file_system.h"
#include "standin/host_options.h"

namespace quorvex {

/// Checks what a run with these options would read and prints the findings to out (only the
/// problems when options.quiet); the exit status: 0 without problems, 1 with some.
int runCheckCommand(FileSystem& files, const HostOptions& options, const std::string& modulePath,
                    FILE* out);

/// Before a listener or a door serves anyone: the check --check makes. When some callers'
/// every visit would end with a failure message, prints those problems to errors in --check's
/// words and gives false: the board is not served. Every other problem goes to warn.
bool boardMayServe(FileSystem& files, const HostOptions& options, const std::string& modulePath,
                   FILE* errors, const std::function<void(const std::string&)>& warn);

}  // namespace quorvex
