// One caller's visit: the host enters the module and resumes when it returns.
#pragma once

#include <string>
#include <vector>

#include "host/file_system.h"
#include "visit/standin_host.h"

namespace quorvex {

enum class VisitEnd { Returned, HungUp };

/// Runs the module with argv (argv[0] the module path) until it returns to the host or the
/// caller hangs up; the trace gets "return" or "hangup" as its last line.
VisitEnd runVisit(StandinHost& host, FileSystem& files, const std::vector<std::string>& argv);

}  // namespace quorvex
