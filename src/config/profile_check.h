// The profile half of the board check: the settings loaded as a colour and as a monochrome
// caller's run would load them, without ending at a failure, and every line of the profile
// looked at for keys and headers the module would pass over.
#pragma once

#include <vector>

#include "config/finding.h"
#include "config/settings.h"
#include "host/file_system.h"
#include "host/host_services.h"

namespace quorvex {

/// Checks settings.profilePath (the module options already in settings) as a colour and a
/// monochrome caller's run would load it; afterwards settings holds what the colour run
/// loaded. pathFromOption tells whether -F named the profile.
void checkSettings(Settings& settings, FileSystem& files, const HostData& hostData,
                   bool pathFromOption, std::vector<Finding>& findings);

/// The known name closest to name (letter case ignored), when at most two edits away.
const char* closestName(std::string_view name, const std::vector<const char*>& known);

}  // namespace quorvex
