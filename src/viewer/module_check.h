// The board check: everything a run with the same arguments would read, looked at for every
// problem a colour or a monochrome caller would meet, all at once instead of the first.
#pragma once

#include <string>
#include <vector>

#include "config/finding.h"
#include "host/file_system.h"
#include "host/host_services.h"

namespace quorvex {

/// Checks the options in argv (argv[0] the module's path), the profile they lead to and the
/// display directory of hostData; the findings come problems first. The last-call time of
/// hostData.user counts only when lastCallGiven.
std::vector<Finding> checkModule(FileSystem& files, const HostData& hostData,
                                 const std::vector<std::string>& argv, bool lastCallGiven);

}  // namespace quorvex
