// The module's run inside a visit: the host enters the module and resumes when it returns.
#pragma once

#include <string>
#include <vector>

#include "host/file_system.h"
#include "visit/standin_host.h"

namespace quorvex {

enum class ModuleEnd { Returned, HungUp };

/// Runs the module with argv (argv[0] the module path) until it returns to the host or the
/// caller hangs up; the trace gets "return" or "hangup" as its last line.
ModuleEnd enterModule(StandinHost& host, FileSystem& files, const std::vector<std::string>& argv);

}  // namespace quorvex
