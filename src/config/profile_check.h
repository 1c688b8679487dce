// The profile half of the board check: the settings loaded as a colour and as a monochrome
// caller's run would load them, without ending at a failure, and every line of the profile
// looked at for keys and headers the module would pass over.
#pragma once

#include <vector>

#include "config/finding.h"
#include "viewer/run_state.h"

namespace quorvex {

/// Checks state.profilePath. colour and mono are fresh states alike (profile path, options)
/// but for the caller's terminal; afterwards they hold the settings as loaded.
/// pathFromOption tells whether -F named the profile.
void checkSettings(RunState& colour, RunState& mono, bool pathFromOption,
                   std::vector<Finding>& findings);

/// The known name closest to name (letter case ignored), when at most two edits away.
const char* closestName(std::string_view name, const std::vector<const char*>& known);

}  // namespace quorvex
